// The large answers left for the page: kept for the page that asked until it
// fetches them once, and never held for a page that has gone.
#include "platform/gtk/reply_store.h"

#include <gtest/gtest.h>

#include <string>

namespace quill {
namespace {

// An answer of `mib` mebibytes, as the window leaves a large list.
ReplyEnvelope large(size_t mib) {
  return {"{\"ok\":true,\"value\":", "\"" + std::string(mib << 20, 'x') + "\"", "}"};
}

TEST(ReplyStore, KeepsAnAnswerForThePageThatAskedUntilItIsFetchedOnce) {
  ReplyStore store;
  store.new_page();
  const uint64_t asked_by = store.page();
  ASSERT_TRUE(store.leave("/reply/a", large(2), asked_by));
  EXPECT_EQ(store.count(), 1u);
  auto first = store.take("/reply/a");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->body.size(), (size_t{2} << 20) + 2);
  EXPECT_FALSE(store.take("/reply/a").has_value());
  EXPECT_EQ(store.bytes(), 0u);
}

// The page reloads while its calls are still being answered: the answers that
// arrive afterwards have no page to fetch them and are not kept, and a load
// drops what the page before left unfetched.
TEST(ReplyStore, HoldsNothingForAPageThatHasGone) {
  ReplyStore store;
  store.new_page();
  const uint64_t old_page = store.page();
  ASSERT_TRUE(store.leave("/reply/fetched-never", large(1), old_page));
  store.new_page();  // the reload
  EXPECT_EQ(store.count(), 0u);
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(store.leave("/reply/late-" + std::to_string(i), large(1), old_page));
  EXPECT_EQ(store.count(), 0u);
  EXPECT_EQ(store.bytes(), 0u);
  EXPECT_FALSE(store.take("/reply/late-0").has_value());

  // The new page's own answers are kept as before.
  ASSERT_TRUE(store.leave("/reply/new", large(1), store.page()));
  EXPECT_EQ(store.count(), 1u);
}

}  // namespace
}  // namespace quill
