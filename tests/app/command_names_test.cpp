// The page and the command table agree, read from the page's own sources so
// that both sides may change: every command a screen calls (`api.<name>`, or
// `send("<name>", …)`) is in the page's typed map and is served, and every
// command served is called by the page or named below with who calls it
// instead. A command renamed on one side, dropped from the table while a
// screen still calls it, or served for nobody fails here.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/dispatcher.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// Served commands no screen calls, each with who does.
const std::map<std::string, std::string> kNotCalledByThePage = {
    {"documents_read",
     "the window tests read a statement at once to set up their figures; the page reads through queue_add"},
    {"accounts_remove", "no screen removes an account yet; the ledger tests call it"},
    {"rules_move", "no screen moves a rule to another category yet; the ledger tests call it"},
};

std::string text_of(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The keys of `export interface Commands { … }`, one per line at two spaces.
std::set<std::string> page_map_names() {
  const std::string all = text_of(fs::path(QUILLOMERE_UI_SOURCES) / "commands.ts");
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

// Whether `path` is the page's own code: not a test, not the tests' helpers,
// and not the command map itself (whose comments name operations as examples).
bool is_page_code(const fs::path& path) {
  const std::string name = path.filename().string();
  if (path.extension() != ".ts" && path.extension() != ".tsx") return false;
  if (name.find(".test.") != std::string::npos || name.find(".test-d.") != std::string::npos) return false;
  if (name == "commands.ts" && path.parent_path() == fs::path(QUILLOMERE_UI_SOURCES)) return false;
  for (const fs::path& part : fs::relative(path, QUILLOMERE_UI_SOURCES))
    if (part == "testing") return false;
  return true;
}

// `code` without its comment lines (those starting with //, /* or *).
std::string without_comment_lines(const std::string& code) {
  std::istringstream lines(code);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos &&
        (line.compare(first, 2, "//") == 0 || line[first] == '*' || line.compare(first, 2, "/*") == 0))
      continue;
    out += line;
    out += '\n';
  }
  return out;
}

bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

// The names after each `<word>` `followed_by` in `code` (blanks allowed
// around it), a name being lower-case letters and underscores.
void collect_after(const std::string& code, const std::string& word, const std::string& followed_by,
                   std::set<std::string>& names) {
  auto skip_blanks = [&](size_t at) {
    while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at])) != 0) ++at;
    return at;
  };
  for (size_t at = code.find(word); at != std::string::npos; at = code.find(word, at + 1)) {
    if (at > 0 && (is_word_char(code[at - 1]) || code[at - 1] == '.')) continue;
    size_t next = skip_blanks(at + word.size());
    if (code.compare(next, followed_by.size(), followed_by) != 0) continue;
    next = skip_blanks(next + followed_by.size());
    size_t end = next;
    while (end < code.size() && (std::islower(static_cast<unsigned char>(code[end])) != 0 || code[end] == '_')) ++end;
    if (end > next && (end == code.size() || !is_word_char(code[end]))) names.insert(code.substr(next, end - next));
  }
}

// Every command name the page's code calls: `api.<name>` and `send("<name>"`.
std::set<std::string> page_called_names() {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(QUILLOMERE_UI_SOURCES)) {
    if (!entry.is_regular_file() || !is_page_code(entry.path())) continue;
    const std::string code = without_comment_lines(text_of(entry.path()));
    collect_after(code, "api", ".", names);
    collect_after(code, "send", "(\"", names);
  }
  return names;
}

std::set<std::string> served_names() {
  const CommandTable table = build_command_table();
  const std::vector<std::string> names = table.names();
  return {names.begin(), names.end()};
}

TEST(PageCommands, EveryCommandThePageCallsIsInItsMapAndServed) {
  const std::set<std::string> map = page_map_names();
  const std::set<std::string> called = page_called_names();
  ASSERT_FALSE(map.empty()) << "no command map read from " << QUILLOMERE_UI_SOURCES;
  ASSERT_FALSE(called.empty()) << "no call read from " << QUILLOMERE_UI_SOURCES;
  const std::set<std::string> served = served_names();
  for (const std::string& name : called) {
    EXPECT_TRUE(map.contains(name)) << name << " is called by the page but missing from its map";
    EXPECT_TRUE(served.contains(name)) << name << " is called by the page but not served";
  }
  for (const std::string& name : map)
    EXPECT_TRUE(served.contains(name)) << name << " is in the page's map but not served";
}

TEST(PageCommands, EveryServedCommandIsCalledByThePageOrSaysWhoCallsIt) {
  const std::set<std::string> called = page_called_names();
  ASSERT_FALSE(called.empty()) << "no call read from " << QUILLOMERE_UI_SOURCES;
  const std::set<std::string> served = served_names();
  for (const std::string& name : served) {
    EXPECT_TRUE(called.contains(name) || kNotCalledByThePage.contains(name))
        << name << " is served but the page never calls it: call it, or say who does in kNotCalledByThePage";
  }
  for (const auto& [name, who] : kNotCalledByThePage) {
    EXPECT_TRUE(served.contains(name)) << name << " is no longer served: take it off kNotCalledByThePage";
    EXPECT_FALSE(called.contains(name)) << name << " is called by the page now: take it off kNotCalledByThePage";
    EXPECT_FALSE(who.empty()) << name;
  }
}

}  // namespace
}  // namespace quill
