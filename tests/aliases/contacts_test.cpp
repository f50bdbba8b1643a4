// Contacts, contact lines and contact rules through their commands: numbers
// never handed out twice, the person's own choices never overwritten by a rule,
// rule-made lines worked out again after every change that could change them,
// and each multi-statement command whole or not at all.
#include "aliases/contact_tidy.h"
#include "aliases_fixture.h"
#include "documents/neighbours.h"

namespace quill {
namespace {

class ContactsTest : public testing::AliasesTest {};

// Removing Contact 3 must not free its number. After the second removal only contacts 1 and 2 are
// left, so the highest number still in the table would give 3; the 5 after reopening can only come
// from what was stored.
TEST_F(ContactsTest, NumbersAreNeverHandedOutTwiceEvenAfterARestart) {
  statement_with({"ONE", "TWO", "THREE"});
  EXPECT_EQ(share({"ONE"}), "Contact 1");
  EXPECT_EQ(share({"TWO"}), "Contact 2");
  EXPECT_EQ(share({"THREE"}), "Contact 3");
  EXPECT_EQ(run_ok("contacts_remove", {{"id", contact_id("Contact 3")}}), 1);
  EXPECT_EQ(share({"THREE"}), "Contact 4");
  EXPECT_EQ(run_ok("contacts_remove", {{"id", contact_id("Contact 4")}}), 1);

  // A restart: the database is closed and opened again, which tidies the names.
  lock_database();
  auto reopened = open_and_migrate(app(), nullptr);
  ASSERT_TRUE(reopened.ok()) << reopened.error();
  // The new connection is put where the commands look for it; until then they have no open
  // database.
  ASSERT_TRUE(set_connection(*db, std::move(*reopened)).ok());
  EXPECT_EQ(share({"THREE"}), "Contact 5");
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'contacts.highest'"), "5");
}

// One leading sign is accepted and the rest must be digits to the end; anything else counts as 0.
// The twenty-digit value does not fit in 64 bits and also gives 0, not the largest number.
TEST_F(ContactsTest, HighestSettingValues) {
  const std::pair<std::optional<std::string>, int64_t> kCases[] = {
      {std::nullopt, 0}, {"", 0},   {"7", 7},  {"+7", 7}, {"-7", -7},
      {"+-7", 0},        {"7x", 0}, {" 7", 0}, {"x", 0},  {"99999999999999999999", 0},
      {"+", 0},
  };
  for (const auto& [stored, value] : kCases)
    EXPECT_EQ(contacts_highest_value(stored), value) << stored.value_or("none");
}

TEST_F(ContactsTest, ANewContactTakesTheSettingWhenItIsHigher) {
  statement_with({"ONE"});
  // No contact exists yet, so the table alone would give Contact 1; the stored 8 makes it 9.
  exec("INSERT INTO settings (key, value) VALUES ('contacts.highest', '+8')");
  EXPECT_EQ(share({"ONE"}), "Contact 9");
}

TEST_F(ContactsTest, ShareWritesOneLinePerKeyWithTheFirstWordingTrimmed) {
  statement_with({"ACME  Ltd"});
  // The first two wordings share the key "acme ltd" and the blank one has no key, so three
  // descriptions make one line. Trimming touches the ends only: the double space inside "ACME
  // Ltd" stays.
  EXPECT_EQ(share({" ACME  Ltd ", "acme ltd", "   "}), "Contact 1");
  EXPECT_EQ(number("SELECT COUNT(*) FROM contact_lines"), 1);
  EXPECT_EQ(text("SELECT description FROM contact_lines WHERE key = 'acme ltd'"), "ACME  Ltd");
  // The log counts lines written, not descriptions passed in.
  EXPECT_EQ(log_rows("gave 1 descriptions a name to be shared as"), 1);
  EXPECT_EQ(event_names().back(), "data://changed");
  EXPECT_EQ(t.platform->events().back().payload, nlohmann::json({"sharing", "documents"}));
}

TEST_F(ContactsTest, ShareRefusals) {
  statement_with({"ONE"});
  // Something in `following` does not make up for descriptions that are all blank.
  nlohmann::json blank = {{"descriptions", {" ", ""}}, {"following", {"ONE"}}};
  EXPECT_EQ(run_error("contacts_share", blank), "there is nothing to name");
  nlohmann::json gone = {{"descriptions", {"ONE"}}, {"contact", "no-such"}, {"following", nlohmann::json::array()}};
  EXPECT_EQ(run_error("contacts_share", gone), "that name is no longer there");
  // A refused phrase with a new contact: the transaction takes the contact back too.
  nlohmann::json empty_phrase = {{"descriptions", {"ONE"}}, {"phrase", "  "}, {"following", nlohmann::json::array()}};
  EXPECT_EQ(run_error("contacts_share", empty_phrase), "type the text to look for");
  EXPECT_EQ(number("SELECT COUNT(*) FROM contacts"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM contact_lines"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM action_log"), 0);
  EXPECT_EQ(share({"ONE"}), "Contact 1");  // the refused call used no number
}

TEST_F(ContactsTest, ShareUnderTheRulesOwnContactIsRuleMadeAndElsewhereAnException) {
  statement_with({"GRAB KL 1", "GRAB KL 2", "GRAB TAXI"});
  // No descriptions, only a phrase: the new contact starts with a rule, and the rule names all
  // three lines.
  EXPECT_EQ(share({}, "Grab"), "Contact 1");
  EXPECT_EQ(line_state("grab kl 1"), "rule:Contact 1");
  // Choosing by hand the name the rule already gives is no exception, so the line stays rule-made
  // and goes on following the rule.
  EXPECT_EQ(share({"GRAB KL 1"}, std::nullopt, contact_id("Contact 1")), "Contact 1");
  EXPECT_EQ(line_state("grab kl 1"), "rule:Contact 1");
  EXPECT_EQ(share({"GRAB TAXI"}), "Contact 2");
  EXPECT_EQ(line_state("grab taxi"), "Contact 2");

  auto list = run_ok("contacts_list");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["name"], "Contact 1");
  // The two "GRAB KL" rows; "GRAB TAXI" now counts for Contact 2.
  EXPECT_EQ(list[0]["uses"], 2);
  EXPECT_EQ(list[0]["rules"][0]["phrase"], "Grab");
  // An exception is a description the contact's rule matches but the person has put elsewhere.
  EXPECT_EQ(list[0]["exceptions"], nlohmann::json({"GRAB TAXI"}));
  EXPECT_EQ(list[1]["lines"], nlohmann::json::parse(R"([{"description":"GRAB TAXI","uses":1}])"));
  EXPECT_EQ(list[1]["nickname"], nullptr);
}

TEST_F(ContactsTest, ListIsEmptyOnAnEmptyDatabaseAndCountsLinesNoRowCarries) {
  EXPECT_EQ(run_ok("contacts_list"), nlohmann::json::array());
  statement_with({"ONE"});
  // "GONE" stands in no row, yet it gets a line and is listed with 0 uses. The list does not keep
  // the order in which the descriptions were shared.
  share({"ONE", "GONE"});
  auto list = run_ok("contacts_list");
  EXPECT_EQ(list[0]["lines"],
            nlohmann::json::parse(R"([{"description":"GONE","uses":0},{"description":"ONE","uses":1}])"));
}

TEST_F(ContactsTest, UnnameKeepsALineUnnamedOnlyWhereARuleWouldNameIt) {
  statement_with({"GRAB KL", "SHOP"});
  share({}, "grab");
  share({"SHOP"});
  // "GRAB KL" still matches the rule, so its line must stay, without a contact, or the rule would
  // name it again. No rule matches "SHOP", so its line is simply deleted.
  EXPECT_EQ(run_ok("contacts_unname", {{"descriptions", {"GRAB KL", "SHOP"}}}), 2);
  EXPECT_EQ(line_state("grab kl"), "unnamed");
  EXPECT_EQ(line_state("shop"), "");
  // Both are already off their names: nothing changes, 0 is answered and no second log row is
  // written.
  EXPECT_EQ(run_ok("contacts_unname", {{"descriptions", {"GRAB KL", "SHOP"}}}), 0);
  EXPECT_EQ(log_rows("took 2 descriptions off their names"), 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM action_log WHERE detail LIKE 'took%'"), 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM contacts WHERE name = 'Contact 2'"), 0);  // nothing uses it any more
}

TEST_F(ContactsTest, Nicknames) {
  statement_with({"ONE", "TWO"});
  const std::string one = contact_id(share({"ONE"}));
  const std::string two = contact_id(share({"TWO"}));
  // Uses `run`, not `run_ok`, since some of these calls are meant to be refused and their text is
  // compared.
  auto set = [&](const std::string& id, nlohmann::json nickname) {
    return run("contacts_nickname", {{"contact", id}, {"nickname", nickname}});
  };
  EXPECT_EQ(set(one, "  Mum  ").kind, CommandReply::Kind::Json);
  EXPECT_EQ(text("SELECT nickname FROM contacts WHERE id = ?1", {one}), "Mum");
  // Nicknames are compared without regard to case, and only against other contacts.
  EXPECT_EQ(set(two, "MUM").text, "another shared-as name already has that nickname");
  EXPECT_EQ(set(one, "mum").kind, CommandReply::Kind::Json);  // recasing its own
  EXPECT_EQ(set(one, std::string(61, 'x')).text, "a nickname is at most 60 characters");
  // The limit applies after trimming: 62 characters come in and 60 are kept.
  EXPECT_EQ(set(one, " " + std::string(60, 'x') + " ").kind, CommandReply::Kind::Json);
  EXPECT_EQ(set(two, "\xc3\xa9" + std::string(59, 'y')).kind, CommandReply::Kind::Json);  // 60 characters, 61 bytes
  // A blank nickname clears the stored one to NULL rather than storing an empty text.
  EXPECT_EQ(set(one, "   ").kind, CommandReply::Kind::Json);
  EXPECT_EQ(text("SELECT nickname FROM contacts WHERE id = ?1", {one}), std::nullopt);
  EXPECT_EQ(set("no-such", "x").text, "that name is no longer there");
}

TEST_F(ContactsTest, RemoveLetsAnotherContactsRuleNameTheDescriptions) {
  statement_with({"GRAB KL 1"});
  share({}, "grab");
  // Both phrases match "GRAB KL 1" and the longer one wins, so the line moves from Contact 1 to
  // Contact 2.
  share({}, "grab kl");
  EXPECT_EQ(line_state("grab kl 1"), "rule:Contact 2");
  // Contact 2's rule goes with it, which leaves "grab" to name the line again. The 1 answered is
  // the line Contact 2 held, though another contact names it afterwards.
  EXPECT_EQ(run_ok("contacts_remove", {{"id", contact_id("Contact 2")}}), 1);
  EXPECT_EQ(line_state("grab kl 1"), "rule:Contact 1");
  EXPECT_EQ(number("SELECT COUNT(*) FROM rules"), 1);
  EXPECT_EQ(log_rows("removed a shared-as name; 1 descriptions now have none"), 1);
  EXPECT_EQ(run_error("contacts_remove", {{"id", "no-such"}}), "that name is no longer there");
}

// The person's own lines survive every change the rules go through, and the
// rule-made lines are worked out again after each one.
enum class Trigger { Stored, RuleAdded, RuleMoved, RuleRemoved, ContactRemoved, HandedBack };
// One change to the rules or lines, and the single line whose state shows its effect.
struct TriggerCase {
  const char* name;
  Trigger trigger;
  const char* key;       // the line the change is about
  const char* expected;  // its state afterwards (see line_state)
};

class ContactTriggers : public testing::AliasesTest, public ::testing::WithParamInterface<TriggerCase> {};

// Every case starts from the same four lines: "grab food" is Contact 1 by hand, "grab kl 1234" is
// Contact 2 by rule, "grab taxi" is kept unnamed and "other" is Contact 3 by hand. One change is
// then made, and the checks after the switch tell which lines moved.
TEST_P(ContactTriggers, RuleMadeLinesFollowAndOwnChoicesStay) {
  statement_with({"GRAB KL 1234", "Grab Food", "GRAB TAXI", "OTHER"});
  EXPECT_EQ(share({"Grab Food"}), "Contact 1");  // the person's own choice
  EXPECT_EQ(share({}, "GRAB"), "Contact 2");     // a rule
  run_ok("contacts_unname", {{"descriptions", {"GRAB TAXI"}}});
  EXPECT_EQ(line_state("grab kl 1234"), "rule:Contact 2");
  EXPECT_EQ(share({"OTHER"}), "Contact 3");
  // Rules are found by key, so the phrase "GRAB" is looked up as "grab".
  const std::string grab_rule = text("SELECT id FROM rules WHERE key = 'grab'").value_or("");

  switch (GetParam().trigger) {
    // The braces are needed: later case labels could not jump past the variables declared here.
    // They also end `guard` before the lines are read below.
    case Trigger::Stored: {
      add_document({.id = "s2", .path = "s2.pdf"});
      // The row is written straight to the table, so no rule has seen it until the call below. Its
      // double space shows that the match goes by key.
      add_row("s2", 0, 1, "out", 0, std::nullopt, "grab  kl 5678");
      auto guard = with_database(*db);
      ASSERT_TRUE(guard.ok());
      auto n = app().state<Neighbours>().apply_contact_rules(guard->connection());  // what storing a statement calls
      ASSERT_TRUE(n.ok()) << n.error();
      // Only the new row's line is written; the lines already right are not counted.
      EXPECT_EQ(*n, 1);
      break;
    }
    case Trigger::RuleAdded:
      // "grab kl" is longer than "grab", so it takes "grab kl 1234" from Contact 2 without
      // touching the older rule.
      EXPECT_EQ(run_ok("contacts_rule_add", {{"phrase", "grab kl"}, {"contact", contact_id("Contact 3")}}), nullptr);
      break;
    case Trigger::RuleMoved:
      // The phrase has the key of an existing rule, so that rule moves to Contact 3 instead of a
      // second one being added.
      run_ok("contacts_rule_add", {{"phrase", "grab"}, {"contact", contact_id("Contact 3")}});
      EXPECT_EQ(contact_id("Contact 2"), "");  // left with no line and no rule
      break;
    case Trigger::RuleRemoved:
      // Only "grab kl 1234" loses its name: the rule never held "grab food" or "grab taxi".
      EXPECT_EQ(run_ok("contacts_rule_remove", {{"id", grab_rule}}), 1);
      EXPECT_EQ(log_rows("removed a shared-as rule; 1 descriptions changed name"), 1);
      break;
    case Trigger::ContactRemoved:
      // The longer rule is added first so that removing its contact has something to undo; the
      // line then falls back to "grab" and Contact 2.
      run_ok("contacts_rule_add", {{"phrase", "grab kl"}, {"contact", contact_id("Contact 3")}});
      EXPECT_EQ(line_state("grab kl 1234"), "rule:Contact 3");
      run_ok("contacts_remove", {{"id", contact_id("Contact 3")}});
      break;
    case Trigger::HandedBack:
      // Following gives up the person's own choice, and the rule "grab" names the line at once.
      EXPECT_EQ(run_ok("contacts_follow", {{"descriptions", {"Grab Food"}}}), 1);
      break;
  }
  EXPECT_EQ(line_state(GetParam().key), GetParam().expected);
  // Handing back changes this very line, so only the other cases expect the person's choice to
  // stand.
  if (GetParam().trigger != Trigger::HandedBack) {
    EXPECT_EQ(line_state("grab food"), "Contact 1");
  }
  // The unnamed line stays even in the case where the rule it was kept from is gone.
  EXPECT_EQ(line_state("grab taxi"), "unnamed");
}

// The last argument turns each case's name into the end of the test's name. GoogleTest accepts
// only letters, digits and underscores there, and no name twice.
INSTANTIATE_TEST_SUITE_P(
    Triggers, ContactTriggers,
    ::testing::Values(TriggerCase{"StatementStored", Trigger::Stored, "grab kl 5678", "rule:Contact 2"},
                      TriggerCase{"RuleAdded", Trigger::RuleAdded, "grab kl 1234", "rule:Contact 3"},
                      TriggerCase{"RuleMoved", Trigger::RuleMoved, "grab kl 1234", "rule:Contact 3"},
                      TriggerCase{"RuleRemoved", Trigger::RuleRemoved, "grab kl 1234", ""},
                      TriggerCase{"ContactRemoved", Trigger::ContactRemoved, "grab kl 1234", "rule:Contact 2"},
                      TriggerCase{"DescriptionsHandedBack", Trigger::HandedBack, "grab food", "rule:Contact 2"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ContactsTest, ApplyingTwiceWritesNothingAndDeletedRowsAreNamedToo) {
  // The first two share one key and the blank one has none. With "GRAB OLD" from the deleted
  // document that makes the two lines counted below, each under the wording met first.
  statement_with({"GRAB KL", "grab  kl", "   "});
  add_document({.id = "gone", .path = "gone.pdf"});
  add_row("gone", 0, 1, "out", 0, std::nullopt, "GRAB OLD");
  exec("UPDATE documents SET deleted_at = 'x' WHERE id = 'gone'");
  share({}, "grab");
  EXPECT_EQ(line_state("grab old"), "rule:Contact 1");
  EXPECT_EQ(text("SELECT description FROM contact_lines WHERE key = 'grab kl'"), "GRAB KL");
  EXPECT_EQ(number("SELECT COUNT(*) FROM contact_lines"), 2);
  auto guard = with_database(*db);
  auto again = app().state<Neighbours>().apply_contact_rules(guard->connection());
  ASSERT_TRUE(again.ok());
  // Every line is already as the rules would have it, so a second pass reports no change.
  EXPECT_EQ(*again, 0);
}

TEST_F(ContactsTest, APersonsLineUnderTheRulesContactBecomesRuleMadeAndThenFollowsIt) {
  statement_with({"GRAB KL"});
  share({"GRAB KL"});                                   // Contact 1, by hand
  share({"X"}, std::nullopt, contact_id("Contact 1"));  // so the contact outlives its rule
  // The rule gives the name the line already has, so the log counts 0 changed names although the
  // line turns rule-made.
  run_ok("contacts_rule_add", {{"phrase", "grab"}, {"contact", contact_id("Contact 1")}});
  EXPECT_EQ(line_state("grab kl"), "rule:Contact 1");
  EXPECT_EQ(log_rows("added a shared-as rule; 0 descriptions changed name"), 1);
  // The earlier choice by hand is not remembered: once rule-made, the line goes with its rule.
  run_ok("contacts_rule_remove", {{"id", text("SELECT id FROM rules").value_or("")}});
  EXPECT_EQ(line_state("grab kl"), "");
}

TEST_F(ContactsTest, RuleRemoveRefusesACategoryRule) {
  // Category rules and contact rules share one table. This one has no contact, so the contact
  // command must answer as if it were not there and leave it in place.
  exec("INSERT INTO rules (id, phrase, key, category_id, created_at) VALUES ('cat', 'x', 'x', 'shipped-cash', 't')");
  EXPECT_EQ(run_error("contacts_rule_remove", {{"id", "cat"}}), "that rule is no longer there");
  EXPECT_EQ(number("SELECT COUNT(*) FROM rules"), 1);
  // The phrase and the contact are both wrong here; the phrase is checked first.
  EXPECT_EQ(run_error("contacts_rule_add", {{"phrase", " "}, {"contact", "x"}}), "type the text to look for");
  EXPECT_EQ(run_error("contacts_rule_add", {{"phrase", "x"}, {"contact", "x"}}), "that name is no longer there");
}

// A failure part way leaves nothing of the command behind: the changes made
// before it and its action-log row roll back together.
TEST_F(ContactsTest, MultiStatementCommandsAreWholeOrNothing) {
  statement_with({"GRAB KL", "SHOP", "CAFE"});
  share({}, "grab");
  share({"SHOP", "CAFE"});
  // SQLite's RAISE(ABORT) undoes only the statement that hit it and leaves the transaction open,
  // so the earlier changes go only if the command rolls back itself. "CAFE" is listed last,
  // leaving other lines to be changed before the failure.
  exec(
      "CREATE TEMP TRIGGER no_cafe BEFORE DELETE ON contact_lines WHEN old.key = 'cafe' "
      "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
  EXPECT_EQ(run_error("contacts_unname", {{"descriptions", {"GRAB KL", "SHOP", "CAFE"}}}), "refused by the test");
  EXPECT_EQ(line_state("grab kl"), "rule:Contact 1");
  EXPECT_EQ(line_state("shop"), "Contact 2");
  // Removing the contact deletes its lines, "cafe" among them, and so meets the same trigger.
  EXPECT_EQ(run_error("contacts_remove", {{"id", contact_id("Contact 2")}}), "refused by the test");
  EXPECT_EQ(line_state("shop"), "Contact 2");
  exec("DROP TRIGGER no_cafe");

  // Now the failure comes later, when a contact left without lines or rules is deleted. Removing
  // the only rule does that to Contact 1, and handing back "SHOP" and "CAFE", which no rule
  // matches, does it to Contact 2.
  exec("CREATE TEMP TRIGGER no_contact BEFORE DELETE ON contacts BEGIN SELECT RAISE(ABORT, 'kept'); END");
  EXPECT_EQ(run_error("contacts_rule_remove", {{"id", text("SELECT id FROM rules").value_or("")}}), "kept");
  EXPECT_EQ(number("SELECT COUNT(*) FROM rules"), 1);
  EXPECT_EQ(line_state("grab kl"), "rule:Contact 1");
  EXPECT_EQ(run_error("contacts_follow", {{"descriptions", {"SHOP", "CAFE"}}}), "kept");
  EXPECT_EQ(line_state("shop"), "Contact 2");
  EXPECT_EQ(number("SELECT COUNT(*) FROM action_log WHERE detail LIKE 'removed%' OR detail LIKE 'took%'"), 0);
}

TEST_F(ContactsTest, RulePreviewCounts) {
  statement_with({"GRAB FOOD 1", "GRAB FOOD 1", "GRAB TAXI", "Grab Bike", "SHOP"});
  share({"GRAB BIKE"});  // the person's own line, Contact 1
  share({}, "grab food");
  auto preview = [&](const std::string& phrase, std::vector<std::string> descriptions = {}) {
    return run_ok("contacts_rule_preview", {{"phrase", phrase}, {"descriptions", descriptions}});
  };
  // Rows are counted, not distinct descriptions: "GRAB FOOD 1" twice, "GRAB TAXI" and "Grab Bike"
  // make 4. One of them is the person's own choice, and the two food rows belong to the longer
  // rule "grab food".
  EXPECT_EQ(preview("GRAB"), nlohmann::json::parse(R"({"matches":4,"chosen":1,"longer":2,"taken_by":null})"));
  // A description passed along with the phrase is no longer counted as a choice standing in the
  // rule's way.
  EXPECT_EQ(preview("grab", {"grab bike"}),
            nlohmann::json::parse(R"({"matches":4,"chosen":0,"longer":2,"taken_by":null})"));
  // The phrase is reduced to the key "grab food", which Contact 2's rule already has; a rule with
  // the same key is not a longer one.
  EXPECT_EQ(preview(" GRAB   food "),
            nlohmann::json::parse(R"({"matches":2,"chosen":0,"longer":0,"taken_by":"Contact 2"})"));
  // A blank phrase previews as zeros, where adding it as a rule is refused.
  EXPECT_EQ(preview("  "), nlohmann::json::parse(R"({"matches":0,"chosen":0,"longer":0,"taken_by":null})"));
}

TEST_F(ContactsTest, RuleMatchedWithAProposal) {
  statement_with({"GRAB FOOD", "GRAB KL"});
  share({}, "grab");
  share({}, "grab food");
  auto matched = [&](nlohmann::json proposed) {
    return run_ok("contacts_rule_matched",
                  {{"descriptions", {"GRAB FOOD", "grab  food", "GRAB KL", "NONE"}}, {"proposed", proposed}});
  };
  auto plain = matched(nullptr);
  // Four descriptions give two answers: the two food wordings share a key and are reported once,
  // and "NONE" matches no rule.
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0]["description"], "GRAB FOOD");
  EXPECT_EQ(plain[0]["phrase"], "grab food");
  EXPECT_EQ(plain[0]["name"], "Contact 2");
  EXPECT_EQ(plain[1]["phrase"], "grab");
  // The proposal takes its key's rule out of the competition and wins its descriptions.
  auto proposed = matched("GRAB  FOOD");
  // Both food wordings now belong to the proposal and are left out, so only the description an
  // existing rule still names comes back.
  ASSERT_EQ(proposed.size(), 1u);
  EXPECT_EQ(proposed[0]["description"], "GRAB KL");
  EXPECT_EQ(matched(" ").size(), 2u);  // a refused proposal is ignored
}

}  // namespace
}  // namespace quill
