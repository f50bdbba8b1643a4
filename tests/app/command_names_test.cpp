// The page's command map (ui/src/commands.ts) is the one list of command
// names: every command the table serves is in it, spelled exactly, and every
// name of an area this build serves is served — so a command renamed on either
// side fails here. An area that is not in this build is simply absent.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/dispatcher.h"

namespace quill {
namespace {

// The keys of `export interface Commands { … }`, one per line at two spaces.
std::set<std::string> page_command_names() {
  std::ifstream in(QUILLOMERE_UI_COMMANDS);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const size_t begin = all.find("export interface Commands {");
  const size_t end = all.find("\n}\n", begin);
  if (begin == std::string::npos || end == std::string::npos) return {};
  const std::string block = all.substr(begin, end - begin);
  std::set<std::string> names;
  const std::regex key("\n  ([a-z_]+): \\{");
  for (auto it = std::sregex_iterator(block.begin(), block.end(), key); it != std::sregex_iterator(); ++it)
    names.insert((*it)[1]);
  return names;
}

// Names of a served area whose commands are not built yet: each must stay
// unserved until it is built, and then leave this list.
const std::set<std::string> kNotYetServed = {};

std::string area_of(const std::string& name) {
  return name.substr(0, name.find('_'));
}

TEST(CommandTable, ServesExactlyThePagesCommandNamesOfItsAreas) {
  const std::set<std::string> page = page_command_names();
  ASSERT_EQ(page.size(), 117u) << "read from " << QUILLOMERE_UI_COMMANDS;
  const CommandTable table = build_command_table();
  std::set<std::string> served_areas;
  std::set<std::string> served;
  for (const std::string& name : table.names()) {
    // Commands that exist only in a build made for end-to-end tests.
    if (name.rfind("automation_", 0) == 0) continue;
    EXPECT_TRUE(page.contains(name)) << name << " is served but missing from the page's map";
    EXPECT_GE(name.size(), 7u);
    EXPECT_LE(name.size(), 29u);
    served.insert(name);
    served_areas.insert(area_of(name));
  }
  for (const std::string& name : page) {
    if (kNotYetServed.contains(name)) {
      EXPECT_FALSE(served.contains(name)) << name << " is served now: take it off the list of names not yet served";
    } else if (served_areas.contains(area_of(name))) {
      EXPECT_TRUE(served.contains(name)) << name << " is in the page's map but not served";
    }
  }
}

}  // namespace
}  // namespace quill
