// Where the page may go: only the embedded page's own origin stays in the view,
// and only web, mail and telephone links leave for the system's handler,
// whatever the case of their scheme.
#include "platform/gtk/page_navigation.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/gtk/page_channel.h"

namespace quill {
namespace {

TEST(PageNavigation, OnlyThePagesOwnOriginIsThePage) {
  const struct {
    const char* uri;
    bool page;
  } cases[] = {
      {"quillomere://localhost", true},
      {"quillomere://localhost/", true},
      {"quillomere://localhost/#ledger", true},
      {"quillomere://localhost/reply/7", true},
      {"quillomere://localhostile/", false},  // another host that begins alike
      {"quillomere://localhost.example/", false},
      {"quillomere://other/", false},
      {"https://localhost/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_page_uri(c.uri), c.page) << c.uri;
}

TEST(PageNavigation, WebMailAndTelephoneLinksOpenOutsideAndNothingElse) {
  const struct {
    const char* uri;
    const char* scheme;
    bool outside;
  } cases[] = {
      {"https://example.org/help", "https", true},
      {"HTTP://example.org/", "http", true},
      {"mailto:help@example.org", "mailto", true},
      {"Tel:+441234567890", "tel", true},
      {"file:///etc/passwd", "file", false},
      {"javascript:alert(1)", "javascript", false},
      {"quillomere://localhost/", "quillomere", false},
      {"data:text/html,hello", "data", false},
      {"no scheme at all", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scheme_of(c.uri), c.scheme) << c.uri;
    EXPECT_EQ(opens_outside(c.uri), c.outside) << c.uri;
  }
}

}  // namespace
}  // namespace quill
