// The executable's modes and what they load: `--mcp` runs without the window's
// libraries, and the window mode loads the module the executable carries, with
// every symbol it needs found (here it stops at the missing display).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "mcp/mcp_test_support.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using quill::testing::McpProcess;
using quill::testing::TempDir;

std::map<std::string, std::string> environment(const TempDir& dir) {
  return {{"XDG_RUNTIME_DIR", dir.path().string()},
          {"HOME", (dir.path() / "home").string()},
          // The window mode's libraries keep what they allocate until the end.
          {"ASAN_OPTIONS", "detect_leaks=0"}};
}

TEST(ExecutableModes, McpModeLoadsNoLibraryOfTheWindow) {
  TempDir dir;
  McpProcess p(environment(dir));
  p.send_json(testing::initialize_request(0, "2025-11-25", {{"name", "Test Client"}, {"version", "1"}}));
  auto init = p.read_json();
  ASSERT_TRUE(init.has_value());
  ASSERT_EQ((*init)["result"]["protocolVersion"], "2025-11-25");

  std::ifstream maps("/proc/" + std::to_string(p.pid()) + "/maps");
  std::stringstream text;
  text << maps.rdbuf();
  ASSERT_NE(text.str().find("libstdc++"), std::string::npos) << text.str();
  for (const char* library :
       {"libgtk-3", "libgdk-3", "libwebkit2gtk", "libjavascriptcoregtk", "libsoup-3", "libnotify", "quillomere-window"})
    EXPECT_EQ(text.str().find(library), std::string::npos) << library << " is loaded in --mcp mode";
  p.close_input();
  EXPECT_EQ(p.wait_exit(), 0);
}

TEST(ExecutableModes, WindowModeLoadsTheModuleItCarries) {
  TempDir dir;
  auto env = environment(dir);
  env["GDK_BACKEND"] = "x11";
  env["DISPLAY"] = ":quillomere-no-display";
  env["WAYLAND_DISPLAY"] = "quillomere-no-display";
  McpProcess p(env, {});
  EXPECT_EQ(p.wait_exit(), 1);
  std::string said = p.error_text();
  EXPECT_NE(said.find("could not start Quillomere: there is no display to show the window on\n"), std::string::npos)
      << said;
  EXPECT_EQ(said.find("could not be loaded"), std::string::npos) << said;
}

}  // namespace
}  // namespace quill
