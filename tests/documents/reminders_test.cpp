// Reminders: create, list, complete, remove and announce once.
#include "documents/reminders.h"

#include "documents_fixture.h"

namespace quill {
namespace {

class RemindersTest : public testing::DocumentsTest {};

TEST_F(RemindersTest, CreateTrimsAndRefusesInOrder) {
  // Both fields are blank here and the title is reported, so the title is checked before the due
  // date; the document comes last.
  EXPECT_EQ(run_error("reminders_create", {{"title", "  "}, {"dueAt", " "}}), "give the reminder a title");
  EXPECT_EQ(run_error("reminders_create", {{"title", "x"}, {"dueAt", " "}}), "give the reminder a due date");
  EXPECT_EQ(run_error("reminders_create", {{"title", "x"}, {"dueAt", "d"}, {"documentId", "nope"}}),
            "that document no longer exists");
  add_document({.id = "d", .path = "d.pdf"});
  // A document marked as deleted still has its row, so a reminder may point to it; only an id with
  // no row is refused.
  exec("UPDATE documents SET deleted_at = 'x'");
  // Trimming also covers the no-break space U+00A0. The due date is trimmed but otherwise stored
  // as typed, so "tomorrow" is accepted.
  auto r = run_ok("reminders_create",
                  {{"title", "\u00a0 Renew insurance \n"}, {"dueAt", " tomorrow "}, {"documentId", "d"}});
  EXPECT_EQ(r["title"], "Renew insurance");
  EXPECT_EQ(r["due_at"], "tomorrow");
  EXPECT_EQ(r["document_id"], "d");
  EXPECT_EQ(r["fired_at"], nullptr);
  EXPECT_EQ(t.platform->events().back().payload, (nlohmann::json{"reminders"}));
  EXPECT_EQ(number("SELECT COUNT(*) FROM action_log"), 0);
  lock_database();
  // The lock is reported ahead of the blank title.
  EXPECT_EQ(run_error("reminders_create", {{"title", ""}, {"dueAt", ""}}), kLockedSentence);
}

TEST_F(RemindersTest, AnnounceOnceCompleteAndRemove) {
  // Created out of order on purpose. The list sorts by due date, and "2026-03-01" comes before
  // "2026-03-01T09:00" because it is a prefix of it.
  const auto b = run_ok("reminders_create", {{"title", "B"}, {"dueAt", "2026-03-01T09:00"}})["id"];
  const auto c = run_ok("reminders_create", {{"title", "C"}, {"dueAt", "2026-03-02"}})["id"];
  const auto a = run_ok("reminders_create", {{"title", "A"}, {"dueAt", "2026-03-01"}})["id"];
  auto list = run_ok("reminders_list");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["title"], "A");
  EXPECT_EQ(list[1]["title"], "B");
  EXPECT_EQ(list[2]["title"], "C");

  t.platform->fail_shell = "no notifications here";
  // A reminder counts as announced even when the notification fails, so A is not tried again and
  // only B reaches the platform.
  EXPECT_EQ(run_ok("reminders_announce", {{"id", a}}), true);
  t.platform->fail_shell.clear();
  EXPECT_EQ(run_ok("reminders_announce", {{"id", a}}), false);
  EXPECT_EQ(run_ok("reminders_announce", {{"id", b}}), true);
  EXPECT_EQ(t.platform->notifications(), (std::vector<std::string>{"Quillomere|B"}));
  EXPECT_NE(run_ok("reminders_list")[0]["fired_at"], nullptr);

  EXPECT_EQ(run_ok("reminders_complete", {{"id", a}}), nullptr);
  EXPECT_EQ(run_error("reminders_complete", {{"id", a}}), "that reminder no longer exists");
  EXPECT_EQ(run_ok("reminders_announce", {{"id", a}}), false);
  EXPECT_EQ(run_ok("reminders_remove", {{"id", c}}), nullptr);
  EXPECT_EQ(run_error("reminders_complete", {{"id", c}}), "that reminder no longer exists");
  // Clears earlier events so that the one below can only come from removing an unknown id, which
  // succeeds and still signals a change.
  t.platform->clear_events();
  EXPECT_EQ(run_ok("reminders_remove", {{"id", "nobody"}}), nullptr);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"data://changed"}));
  // A was completed and C removed, which leaves B.
  EXPECT_EQ(run_ok("reminders_list").size(), 1u);
}

}  // namespace
}  // namespace quill
