// The TOML editor on every layout TOML allows for the server entry: adding it,
// overwriting its keys in place and removing it, with everything else kept
// byte for byte.
#include "connect/toml_edit.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quill {
namespace {

// The values are TOML source, quotes and brackets included, so "\"/q\"" lands in the text as the
// string "/q". The third field marks a setting that only overwrites: `enabled` replaces a key
// already present in the entry and is left out when there is none.
const std::vector<TomlSetting> kSettings{
    {"command", "\"/q\"", false}, {"args", "[\"--mcp\"]", false}, {"enabled", "true", true}};

// One `disconnected` text serves two checks: removing our entry from `before`, and removing it
// from `connected`. A layout therefore fits here only if both routes end in the same bytes, and
// where `before` has no entry of ours, `disconnected` must equal `before`.
struct LayoutCase {
  const char* name;
  std::string before;
  std::string connected;     // after adding our entry
  std::string disconnected;  // after removing it from `before`
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LayoutCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

class TomlLayouts : public ::testing::TestWithParam<LayoutCase> {};

// Each layout goes through parse, add, parse again and remove. The whole text is compared after
// each edit, so a lost comment, blank line or line ending fails the case as surely as a wrong
// value.
TEST_P(TomlLayouts, AddAndRemoveKeepEverythingElse) {
  const LayoutCase& c = GetParam();
  auto doc = TomlDocument::parse(c.before);
  ASSERT_TRUE(doc.ok()) << doc.error();
  auto added = toml_set_entry(*doc, "mcp_servers", "quillomere", kSettings);
  ASSERT_TRUE(added.ok()) << added.error();
  EXPECT_EQ(*added, c.connected);
  // Matching bytes alone would not show that the expected text is valid TOML. Parsing it again
  // does, and the lookup below shows that a reader finds the command at the usual path whatever
  // the layout. This second document is also what the last removal works on.
  auto reparsed = TomlDocument::parse(*added);
  ASSERT_TRUE(reparsed.ok()) << reparsed.error();
  EXPECT_EQ(reparsed->root().at_path("mcp_servers.quillomere.command").value<std::string>(), "/q");

  // Dotted keys such as `quillomere.command` make a table too, so those layouts take this branch.
  // A missing path is simply not a table, and neither is a header that only appears inside a
  // multi-line string.
  const bool had = doc->root().at_path("mcp_servers.quillomere").is_table();
  if (had) {
    // The removal starts from `doc`, the text before the addition, so it meets the entry with its
    // old keys, such as `cwd` or a sub-table, and not the one just written.
    auto removed = toml_remove_entry(*doc, "mcp_servers", "quillomere");
    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_EQ(*removed, c.disconnected);
  }
  // Removing what was just added gives back the same text.
  auto removed_again = toml_remove_entry(*reparsed, "mcp_servers", "quillomere");
  ASSERT_TRUE(removed_again.ok()) << removed_again.error();
  EXPECT_EQ(*removed_again, c.disconnected);
}

// New keys follow the layout they join. In DottedUnderTheTable `quillomere.args` goes right after
// our last dotted key and before `other.command`; in DottedMembersOfAnInlineTable it goes to the
// end of the braces, after `b = 1`. WindowsLineEnds expects the added line to end in \r\n. A new
// header gets a blank line before it unless the file is empty. Removing HeaderWithSubTable takes
// the `env` sub-table along but leaves `# next`, which belongs to the following table. The
// lambda's names become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryLayout, TomlLayouts,
    ::testing::Values(
        LayoutCase{"Empty", "", "[mcp_servers.quillomere]\ncommand = \"/q\"\nargs = [\"--mcp\"]\n", ""},
        LayoutCase{
            "InlineWithOthers", "mcp_servers = { other = { command = \"x\" } }\n",
            "mcp_servers = { other = { command = \"x\" }, quillomere = { command = \"/q\", args = [\"--mcp\"] } }\n",
            "mcp_servers = { other = { command = \"x\" } }\n"},
        LayoutCase{"InlineHoldingOnlyOurs",
                   "mcp_servers = { quillomere = { command = \"/old\" } } # keep\nmodel = \"m\"\n",
                   "mcp_servers = { quillomere = { command = \"/q\", args = [\"--mcp\"] } } # keep\nmodel = \"m\"\n",
                   "mcp_servers = {} # keep\nmodel = \"m\"\n"},
        LayoutCase{"EmptyInline", "mcp_servers = {}\n",
                   "mcp_servers = { quillomere = { command = \"/q\", args = [\"--mcp\"] } }\n", "mcp_servers = {}\n"},
        LayoutCase{"OursBetweenOthersInline", "mcp_servers = { a = {}, quillomere = { command = \"/old\" }, b = {} }\n",
                   "mcp_servers = { a = {}, quillomere = { command = \"/q\", args = [\"--mcp\"] }, b = {} }\n",
                   "mcp_servers = { a = {}, b = {} }\n"},
        LayoutCase{
            "DottedUnderTheTable",
            "[mcp_servers]\n# ours\nquillomere.command = \"/old\"\nquillomere.enabled = false\nother.command = \"x\"\n",
            "[mcp_servers]\n# ours\nquillomere.command = \"/q\"\nquillomere.enabled = true\nquillomere.args = "
            "[\"--mcp\"]\nother.command = \"x\"\n",
            "[mcp_servers]\n# ours\nother.command = \"x\"\n"},
        LayoutCase{"DottedAtTheTop", "mcp_servers.quillomere.command = \"/old\"\n\n[x]\ny = 1\n",
                   "mcp_servers.quillomere.command = \"/q\"\nmcp_servers.quillomere.args = [\"--mcp\"]\n\n[x]\ny = 1\n",
                   "\n[x]\ny = 1\n"},
        LayoutCase{"DottedMembersOfAnInlineTable", "mcp_servers = { quillomere.command = \"/old\", b = 1 }\n",
                   "mcp_servers = { quillomere.command = \"/q\", b = 1, quillomere.args = [\"--mcp\"] }\n",
                   "mcp_servers = { b = 1 }\n"},
        LayoutCase{
            "InlineEntryUnderDottedName",
            "mcp_servers.quillomere = { command = \"/old\" }\nmcp_servers.o = { command = \"x\" }\n",
            "mcp_servers.quillomere = { command = \"/q\", args = [\"--mcp\"] }\nmcp_servers.o = { command = \"x\" }\n",
            "mcp_servers.o = { command = \"x\" }\n"},
        LayoutCase{"InlineEntryUnderTheTable", "[mcp_servers]\nquillomere = { command = \"/old\", cwd = \"/tmp\" }\n",
                   "[mcp_servers]\nquillomere = { command = \"/q\", cwd = \"/tmp\", args = [\"--mcp\"] }\n",
                   "[mcp_servers]\n"},
        LayoutCase{
            "HeaderWithSubTable",
            "[mcp_servers.quillomere]\ncommand = \"/old\" # c\n\n[mcp_servers.quillomere.env]\nA = \"1\"\n\n# "
            "next\n[z]\n",
            "[mcp_servers.quillomere]\ncommand = \"/q\" # c\nargs = [\"--mcp\"]\n\n[mcp_servers.quillomere.env]\nA = "
            "\"1\"\n\n# next\n[z]\n",
            "# next\n[z]\n"},
        LayoutCase{"OthersOnlyAsDottedKeys", "mcp_servers.o.command = \"x\"\n",
                   "mcp_servers.o.command = \"x\"\n\n[mcp_servers.quillomere]\ncommand = \"/q\"\nargs = [\"--mcp\"]\n",
                   "mcp_servers.o.command = \"x\"\n"},
        LayoutCase{"HeaderTextInsideAMultiLineString", "a = \"\"\"\n[mcp_servers.quillomere]\nb = 1\n\"\"\"\n",
                   "a = \"\"\"\n[mcp_servers.quillomere]\nb = 1\n\"\"\"\n\n[mcp_servers.quillomere]\ncommand = "
                   "\"/q\"\nargs = [\"--mcp\"]\n",
                   "a = \"\"\"\n[mcp_servers.quillomere]\nb = 1\n\"\"\"\n"},
        LayoutCase{
            "WindowsLineEnds", "[mcp_servers.quillomere]\r\ncommand = '/old'\r\n\r\n[b]\r\nc = [\r\n  1,\r\n]\r\n",
            "[mcp_servers.quillomere]\r\ncommand = \"/q\"\r\nargs = [\"--mcp\"]\r\n\r\n[b]\r\nc = [\r\n  1,\r\n]\r\n",
            "[b]\r\nc = [\r\n  1,\r\n]\r\n"},
        LayoutCase{"QuotedKeys", "[\"mcp_servers\".'quillomere']\n\"command\" = \"/old\"\n",
                   "[\"mcp_servers\".'quillomere']\n\"command\" = \"/q\"\nargs = [\"--mcp\"]\n", ""}),
    [](const ::testing::TestParamInfo<LayoutCase>& test) { return std::string(test.param.name); });

// Each layout's `enabled` is set only where there was one.
TEST(TomlEdit, EnabledIsSetOnlyWhereItWas) {
  // Here `enabled` stands before `command`, the reverse of the order in kSettings, which shows
  // whether an overwrite keeps each key where it is.
  auto doc = TomlDocument::parse("mcp_servers = { quillomere = { enabled = false, command = \"x\" } }\n");
  ASSERT_TRUE(doc.ok());
  auto added = toml_set_entry(*doc, "mcp_servers", "quillomere", kSettings);
  ASSERT_TRUE(added.ok()) << added.error();
  // Both existing keys change in their old places, and only `args`, which was absent, is appended.
  // InlineHoldingOnlyOurs is the counterpart: no `enabled` before, none after.
  EXPECT_EQ(*added, "mcp_servers = { quillomere = { enabled = true, command = \"/q\", args = [\"--mcp\"] } }\n");
}

// A key of ours made of sub-tables is not a value to overwrite: the edit is
// refused rather than guessed.
TEST(TomlEdit, RefusesToOverwriteASubTable) {
  // This header makes `command` itself a table, while kSettings wants to write a string under the
  // same name.
  auto doc = TomlDocument::parse("[mcp_servers.quillomere.command]\nx = 1\n");
  ASSERT_TRUE(doc.ok());
  auto added = toml_set_entry(*doc, "mcp_servers", "quillomere", kSettings);
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error(), kTomlLayoutRefusal);
}

}  // namespace
}  // namespace quill
