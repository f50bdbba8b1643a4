/*
 * Checks how the program picks its mode from the command line and turns the outcome into an exit
 * status. choose_mode looks for whole entries, and main_entry runs the matching one of three
 * replaceable runners. The tests put stubs in those runners, so nothing real is started, and
 * capture stderr to compare the lines written.
 */
#include "app/entry.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(ChooseMode, ComparesWholeEntriesCaseSensitively) {
  // An entry must equal the flag exactly, so a blank, a suffix or one stray byte after it falls
  // back to Window. When both flags are given --mcp wins, whichever comes first.
  struct Case {
    std::vector<std::string> args;
    Mode mode;
  } cases[] = {
      {{"quillomere"}, Mode::Window},
      {{"quillomere", "--mcp"}, Mode::Mcp},
      {{"quillomere", "--disconnect"}, Mode::Disconnect},
      {{"quillomere", "--mcp", "--disconnect"}, Mode::Mcp},
      {{"quillomere", "--disconnect", "--mcp"}, Mode::Mcp},
      {{"quillomere", "--startup", "--mcp"}, Mode::Mcp},
      {{"quillomere", "--startup"}, Mode::Window},
      {{"quillomere", "--MCP"}, Mode::Window},
      {{"quillomere", "-mcp"}, Mode::Window},
      {{"quillomere", "--mcp=1"}, Mode::Window},
      {{"quillomere", "--mcp "}, Mode::Window},
      {{"quillomere", "--Disconnect"}, Mode::Window},
      {{"quillomere", "--disconnect=yes"}, Mode::Window},
      {{"quillomere", std::string("--mcp\xff", 6)}, Mode::Window},
      {{"--mcp"}, Mode::Mcp},  // the program's own path counts as an entry
  };
  for (const Case& c : cases) {
    // Brackets make an entry's blanks visible in a failure message, as in [--mcp ].
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(choose_mode(c.args), c.mode) << shown;
  }
}

TEST(MainEntry, ExitStatusesAndLines) {
  ModeRunners runners;
  runners.mcp = [] { return Status(fail("stdin closed badly")); };
  runners.disconnect = [] { return std::vector<std::string>{"Claude: removed", "Codex: no entry"}; };
  // 101 is passed through unchanged as the exit status, unlike a failed mcp run, which becomes 1.
  runners.window = [](const std::vector<std::string>&) { return 101; };

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(main_entry({"q", "--mcp"}, runners), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "quillomere --mcp: stdin closed badly\n");

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(main_entry({"q", "--disconnect"}, runners), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quillomere --disconnect: Claude: removed\nquillomere --disconnect: Codex: no entry\n");

  runners.mcp = [] { return Status::Ok(); };
  // No entries to report means no lines at all, and still status 0.
  runners.disconnect = [] { return std::vector<std::string>{}; };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(main_entry({"q", "--mcp"}, runners), 0);
  EXPECT_EQ(main_entry({"q", "--disconnect"}, runners), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(main_entry({"q"}, runners), 101);
}

}  // namespace
}  // namespace quill
