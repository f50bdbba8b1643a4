// Category rules: tidying phrases, the winner, re-filing that touches only the
// rows that change and never a hand choice, the rule commands, and the
// all-or-nothing of every command that re-files.
#include "ledger/rules.h"

#include "banking/statement_builder.h"
#include "documents/filing.h"
#include "ledger/categories.h"
#include "ledger_fixture.h"

namespace quill {
namespace {

using testing::LedgerTest;
using testing::repeat;

// One typed phrase and what normalize_phrase must make of it: a tidied phrase with its key, or a
// refusal. An empty `phrase` selects the refusal branch in the test, so a case that should succeed
// needs a non-empty one.
struct PhraseCase {
  std::string typed;
  std::string phrase;  // empty: refused with `refusal`
  std::string key;
  std::string refusal;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as PhraseCase. Without it a failing case would be printed as raw bytes instead of the
// typed text.
void PrintTo(const PhraseCase& c, std::ostream* os) {
  *os << '"' << c.typed << '"';
}

class NormalizePhrase : public ::testing::TestWithParam<PhraseCase> {};

TEST_P(NormalizePhrase, TidiesOrRefuses) {
  const PhraseCase& c = GetParam();
  auto tidied = normalize_phrase(c.typed);
  if (c.phrase.empty()) {
    ASSERT_FALSE(tidied.ok());
    EXPECT_EQ(tidied.error(), c.refusal);
  } else {
    // This has to be an ASSERT: the two checks after it dereference the result, which holds a
    // value only on success.
    ASSERT_TRUE(tidied.ok()) << tidied.error();
    EXPECT_EQ(tidied->phrase, c.phrase);
    EXPECT_EQ(tidied->key, c.key);
  }
}

// The first case shows both results: outer blanks go, each inner run of blanks becomes one space,
// and only the key is lowercased. Length is counted after that in characters, 60 accepted and 61
// refused. The accented cases also show that the key's lowercasing reaches beyond ASCII, since its
// bytes differ from the phrase's.
INSTANTIATE_TEST_SUITE_P(Phrases, NormalizePhrase,
                         ::testing::Values(PhraseCase{"  Grab \t  Food  ", "Grab Food", "grab food", ""},
                                           PhraseCase{"   ", "", "", "type the text to look for"},
                                           PhraseCase{"", "", "", "type the text to look for"},
                                           PhraseCase{"\xC2\xA0\xE3\x80\x80", "", "", "type the text to look for"},
                                           PhraseCase{repeat("a", 60), repeat("a", 60), repeat("a", 60), ""},
                                           PhraseCase{repeat("a", 61), "", "", "keep it under 60 characters"},
                                           // 60 accented letters are 120 bytes and still 60 characters.
                                           PhraseCase{repeat("\xC3\x89", 60), repeat("\xC3\x89", 60),
                                                      repeat("\xC3\xA9", 60), ""},
                                           PhraseCase{repeat("\xC3\x89", 61), "", "", "keep it under 60 characters"}));

// Builds the list in byte order of the keys whatever order a case names them in, because a tie
// between keys of equal length goes to the first. Ids and categories derive from the key: "grab"
// gives "r-grab" and "c-grab".
std::vector<CategoryRule> rules_with_keys(std::vector<std::string> keys) {
  std::sort(keys.begin(), keys.end());
  std::vector<CategoryRule> rules;
  for (const auto& key : keys) rules.push_back(CategoryRule{"r-" + key, key, key, "c-" + key, key});
  return rules;
}

struct WinnerCase {
  std::vector<std::string> keys;
  std::optional<std::string> description;
  std::string winner;  // empty: none
};

void PrintTo(const WinnerCase& c, std::ostream* os) {
  *os << '"' << c.description.value_or("(none)") << '"';
}

class WinningRule : public ::testing::TestWithParam<WinnerCase> {};

// Asks the same question of the plain function and of the matcher, so the two ways of finding a
// winner cannot drift apart.
TEST_P(WinningRule, LongestKeyThenFirstInByteOrder) {
  const WinnerCase& c = GetParam();
  const auto rules = rules_with_keys(c.keys);
  const CategoryRule* won = winning_rule(rules, c.description);
  // The keys in the cases are non-empty, so an empty string here can only mean that no rule won.
  EXPECT_EQ(won == nullptr ? "" : won->key, c.winner);
  CategoryRuleMatcher matcher(rules);
  const CategoryRule* cached = matcher.winner(c.description);
  // This compares pointers, not contents: the matcher has to answer with the very element of
  // `rules` that winning_rule found. `rules` must therefore outlive the matcher and stay unchanged
  // while it is in use.
  EXPECT_EQ(cached, won);
  // The same description is asked a second time, so an answer remembered from the first call has
  // to equal a fresh one.
  EXPECT_EQ(matcher.winner(c.description), won);
}

// "omega alpha" holds two keys of five bytes; alpha wins by byte order although omega comes first
// in the text. A key may match inside a word, but its space must be met by a blank in the
// description. In the accented case both keys are three bytes long, so byte order decides again.
// The "1" stands in its own literal because a hex escape would otherwise swallow it as a further
// digit.
INSTANTIATE_TEST_SUITE_P(Descriptions, WinningRule,
                         ::testing::Values(WinnerCase{{"grab", "grab food"}, "GRAB FOOD 77", "grab food"},
                                           WinnerCase{{"alpha", "omega"}, "omega alpha", "alpha"},
                                           WinnerCase{{"grab"}, "GRABFOOD", "grab"},
                                           WinnerCase{{"grab food"}, "GRABFOOD", ""},
                                           WinnerCase{{"grab food"}, "grab \t  food", "grab food"},
                                           WinnerCase{{"ab1",
                                                       "\xC3\xA9"
                                                       "1"},
                                                      "ab1 \xC3\xA9"
                                                      "1",
                                                      "ab1"},
                                           WinnerCase{{"grab"}, std::nullopt, ""}, WinnerCase{{}, "anything", ""}));

// Covers each kind of row a pass can meet: caught by a rule, without a description, filed by hand,
// and taken out by hand. The number a command answers with counts changed categories, not matched
// rows.
TEST_F(LedgerTest, RefilingMovesOnlyRuleFiledRowsAndCountsChanges) {
  const std::string transport = category("Transport2");
  const std::string food = category("Food");
  row("taxi", "GRAB TAXI 1");
  row("meal", "GRAB FOOD 77");
  row("blank", std::nullopt);
  row("chosen", "GRAB TAXI 2");
  row("none", "GRAB TAXI 3");
  hand_filed("chosen", food);
  // A hand choice of no category is still a choice. GRAB TAXI 3 matches the rule below, yet the
  // row has to stay empty with its flag set.
  hand_filed("none", std::nullopt);
  // Gives the row a category without the hand flag, as if a rule had put it there. No rule can
  // match a missing description, so the next pass has to clear it, and that counts as a change.
  exec("UPDATE transactions SET category_id = ?1 WHERE id = 'blank'", {transport});

  EXPECT_EQ(run_ok("rules_create", {{"phrase", "grab"}, {"categoryId", transport}}), 3);  // taxi, meal; blank cleared
  EXPECT_EQ(filed("taxi"), transport + "|0");
  EXPECT_EQ(filed("meal"), transport + "|0");
  EXPECT_EQ(filed("blank"), "-|0");
  EXPECT_EQ(filed("chosen"), food + "|1");
  EXPECT_EQ(filed("none"), "-|1");

  // The doubled space is tidied, so the key is "grab food". It is longer than "grab" and takes
  // only the meal row from it, hence 1; the taxi row keeps its category.
  EXPECT_EQ(run_ok("rules_create", {{"phrase", "Grab  Food"}, {"categoryId", food}}), 1);
  EXPECT_EQ(filed("meal"), food + "|0");
  // chosen is in Food by hand and no rule puts it there; a rule giving that
  // very category hands it back, uncounted.
  EXPECT_EQ(run_ok("rules_create", {{"phrase", "taxi 2"}, {"categoryId", food}}), 0);
  // GRAB TAXI 2 matches both "grab" and "taxi 2", and the longer key gives Food, the category
  // already chosen by hand. Only the flag drops from 1 to 0, which is why the command answered 0.
  EXPECT_EQ(filed("chosen"), food + "|0");
  EXPECT_EQ(filed("none"), "-|1");

  // A second pass with nothing to do writes nothing.
  const auto before = text("SELECT GROUP_CONCAT(updated_at || category_by_hand) FROM transactions");
  {
    auto guard = with_database(*db);
    auto again = apply_category_rules(guard->connection(), std::nullopt);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, 0u);
  }
  // A dropped hand flag is not part of the count, as the rule above showed, so a count of 0 alone
  // would not prove that nothing was written. The snapshot therefore joins the flag and updated_at
  // of every row.
  EXPECT_EQ(text("SELECT GROUP_CONCAT(updated_at || category_by_hand) FROM transactions"), before);
}

TEST_F(LedgerTest, RefilingWritesOnlyTheRowsThatChange) {
  const std::string transport = category("Transport2");
  row("a", "GRAB 1");
  row("b", "SHELL");
  // Plants a marker that no real time stamp equals, so any row the pass writes to gives itself
  // away by losing it.
  exec("UPDATE transactions SET updated_at = 'untouched'");
  rule("grab", transport);
  EXPECT_NE(text("SELECT updated_at FROM transactions WHERE id = 'a'"), "untouched");
  EXPECT_EQ(text("SELECT updated_at FROM transactions WHERE id = 'b'"), "untouched");
}

// The hand flag records a disagreement with the rules, not the mere fact that somebody chose. A
// choice equal to what the rules would give leaves the row with them.
TEST_F(LedgerTest, FileByHandFlagsOnlyChoicesThatDisagreeWithTheRules) {
  const std::string transport = category("Transport2");
  const std::string food = category("Food");
  row("caught", "GRAB 1");
  row("free", "SHELL");
  row("gone", "GRAB 2");
  exec("UPDATE transactions SET deleted_at = 'x' WHERE id = 'gone'");
  rule("grab", transport);
  // The guard is held to the end of the test, so everything that goes through the command table
  // comes before it, and the rows are read through `conn` from here on.
  auto guard = with_database(*db);
  Connection& conn = guard->connection();
  struct Case {
    std::string id;
    std::optional<std::string> category;
    std::string filed;
  };
  // The cases run in order on the same two rows, each starting from the state the last one left.
  // For "caught" the rules give Transport2, so no category and Food are both disagreements. For
  // "free" no rule matches, so having no category is agreement and keeps the flag at 0.
  const std::vector<Case> cases = {{"caught", transport, transport + "|0"},
                                   {"caught", std::nullopt, "-|1"},
                                   {"caught", food, food + "|1"},
                                   {"free", std::nullopt, "-|0"},
                                   {"free", food, food + "|1"}};
  for (const Case& c : cases) {
    auto n = file_by_hand(conn, {c.id}, c.category);
    ASSERT_TRUE(n.ok());
    // The first case files "caught" where the rule has already put it and still answers 1: the
    // number is of rows handled, not of rows changed.
    EXPECT_EQ(*n, 1u);
    EXPECT_EQ(*conn.query_text("SELECT COALESCE(category_id, '-') || '|' || category_by_hand FROM transactions "
                               "WHERE id = ?1",
                               {c.id}),
              c.filed)
        << c.id;
  }
  // Of the three ids one is a deleted row, one has no row at all, and "free" is already in Food
  // from the last case. Unknown and deleted ids are passed over without an error.
  auto skipped = file_by_hand(conn, {"gone", "nothing", "free"}, food);
  ASSERT_TRUE(skipped.ok());
  EXPECT_EQ(*skipped, 1u);  // only live rows count, changed or not
}

TEST_F(LedgerTest, RuleRefusals) {
  const std::string transport = category("Transport2");
  const std::string food = category("Food");
  rule("Grab", transport);
  // Phrases are compared by key, so " grab " collides with the saved "Grab". The sentence quotes
  // the new phrase as tidied, not the saved spelling, and names the category of the rule that
  // holds the key.
  EXPECT_EQ(run_error("rules_create", {{"phrase", " grab "}, {"categoryId", food}}), "grab already goes to Transport2");
  // Asking for the category the rule already has is refused as well; creating is not a quiet way
  // to repeat a rule.
  EXPECT_EQ(run_error("rules_create", {{"phrase", "GRAB"}, {"categoryId", transport}}),
            "GRAB already goes to Transport2");
  EXPECT_EQ(run_error("rules_create", {{"phrase", "   "}, {"categoryId", food}}), "type the text to look for");
  run_ok("categories_remove", {{"id", food}});
  // The category is looked at before the key.
  EXPECT_EQ(run_error("rules_create", {{"phrase", "grab"}, {"categoryId", food}}), "that category is no longer there");
  exec("INSERT INTO contacts (id, number, name, created_at) VALUES ('k', 1, 'Contact 1', 'x')");
  // A rule that leads to a contact and has no category shares the table. The category commands
  // have to treat it as absent, though its id exists.
  exec("INSERT INTO rules (id, phrase, key, contact_id, created_at) VALUES ('contact-rule', 'a', 'a', 'k', 'x')");
  EXPECT_EQ(run_error("rules_move", {{"id", "contact-rule"}, {"categoryId", transport}}),
            "that rule is no longer there");
  EXPECT_EQ(run_error("rules_remove", {{"id", "contact-rule"}}), "that rule is no longer there");
  // The refusal has to come before any write, so the contact's rule is still there after the
  // attempted move and removal.
  EXPECT_EQ(number("SELECT COUNT(*) FROM rules WHERE id = 'contact-rule'"), 1);
}

TEST_F(LedgerTest, EachRuleCommandLogsAndAnnouncesOnce) {
  const std::string transport = category("Transport2");
  const std::string food = category("Food");
  row("a", "GRAB 1");
  row("b", "GRAB 2");
  hand_filed("b", food);
  // Called only to move the fixture's mark past the log rows of the set-up. The result is dropped,
  // so the lists below hold just what the commands wrote.
  new_log_details();
  t.platform->clear_events();
  const std::string id = rule("grab", transport);
  // Moving a rule to the category it already has changes no row, but still counts as a command: it
  // writes its log row and announces once.
  EXPECT_EQ(run_ok("rules_move", {{"id", id}, {"categoryId", transport}}), 0);
  // Only row a changes category here. Row b was in Food by hand, and the rule now gives Food too,
  // so b goes back to the rules without being counted.
  EXPECT_EQ(run_ok("rules_move", {{"id", id}, {"categoryId", food}}), 1);
  // Both rows already stand where the rule puts them, so the answer is 0. The log line says 3
  // because it counts the ids asked for, including the one without a row.
  EXPECT_EQ(run_ok("rules_follow", {{"transactionIds", {"b", "a", "missing"}}}), 0);
  // The answer of 2 also proves that b had been handed back: a row still flagged as a hand choice
  // would have kept its category when the rule went.
  EXPECT_EQ(run_ok("rules_remove", {{"id", id}}), 2);
  EXPECT_EQ(new_log_details(), (std::vector<std::string>{"added a rule for Transport2; 1 transactions changed category",
                                                         "moved a rule to Transport2; 0 transactions changed category",
                                                         "moved a rule to Food; 1 transactions changed category",
                                                         "let the rules categorize 3 transactions",
                                                         "removed a rule; 2 transactions changed category"}));
  // Unlike the log helper, changes() returns every event since the last clear. The five commands
  // gave five equal events; the refused removal below must leave the total at 5.
  EXPECT_EQ(changes(), std::vector<std::string>(5, R"(["documents","sharing"])"));
  run_error("rules_remove", {{"id", id}});
  EXPECT_EQ(changes().size(), 5u);
  EXPECT_TRUE(new_log_details().empty());
}

// Every command that re-files the table does it in one transaction with its
// log row: a failure on the last row leaves the rule, the rows and the log as
// they were.
TEST_F(LedgerTest, RefilingCommandsAreAllOrNothing) {
  const std::string transport = category("Transport2");
  const std::string food = category("Food");
  row("a", "GRAB 1");
  row("b", "GRAB 2");
  const std::string id = rule("grab", transport);
  // The trigger is set only after the rule has filed both rows, since it would have failed that as
  // well. From here any command that updates b aborts.
  fail_updates_of("b");
  new_log_details();
  t.platform->clear_events();
  // Joins each rule with its category and each row's category with its hand flag into one text, so
  // a single comparison shows whether any part of a failed command stayed behind.
  const auto state = [&] {
    return text(
        "SELECT (SELECT GROUP_CONCAT(id || category_id) FROM rules) || "
        "(SELECT GROUP_CONCAT(COALESCE(category_id, '-') || category_by_hand) FROM transactions)");
  };
  const auto before = state();
  EXPECT_EQ(run_error("rules_move", {{"id", id}, {"categoryId", food}}), "disk I/O error");
  EXPECT_EQ(run_error("rules_remove", {{"id", id}}), "disk I/O error");
  // "grab 2" matches row b alone and beats "grab" by length, so the failure comes after the new
  // rule has been added and has to take that rule away again.
  EXPECT_EQ(run_error("rules_create", {{"phrase", "grab 2"}, {"categoryId", food}}), "disk I/O error");
  // Neither row is filed by hand and both already follow the rule, yet the command fails: it
  // writes to the rows it is given even when their category stays the same.
  EXPECT_EQ(run_error("rules_follow", {{"transactionIds", {"a", "b"}}}), "disk I/O error");
  EXPECT_EQ(run_error("categories_remove", {{"id", transport}}), "disk I/O error");
  EXPECT_EQ(run_error("categories_assign", {{"transactionIds", {"a", "b"}}, {"categoryId", food}}), "disk I/O error");
  // The phrase "grab 1" catches only row a, so saving the rule does not touch b. The failure comes
  // from filing b by hand, and has to undo the new rule and the move of a with it.
  EXPECT_EQ(
      run_error(
          "rules_file",
          {{"filing", {"b"}}, {"categoryId", food}, {"phrase", "grab 1"}, {"following", nlohmann::json::array()}}),
      "disk I/O error");
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(new_log_details().empty());
  EXPECT_TRUE(changes().empty());
  // The snapshot does not cover categories, so the failed removal of Transport2 is checked
  // separately: the category must not be left marked as deleted.
  EXPECT_EQ(number("SELECT COUNT(*) FROM categories WHERE id = ?1 AND deleted_at IS NULL", {transport}), 1);
}

TEST_F(LedgerTest, PreviewShowsWhatTheRuleWouldCatch) {
  const std::string transport = category("Transport2");
  const std::string food = category("Food");
  row("food", "GRAB FOOD 77");
  row("taxi", "GRAB TAXI");
  row("mine", "GRAB BIKE");
  row("asked", "GRAB BUS");
  row("other", "SHELL");
  row("blank", std::nullopt);
  row("gone", "GRAB GONE");
  exec("UPDATE transactions SET deleted_at = 'x' WHERE id = 'gone'");
  rule("grab food", food);
  hand_filed("mine", food);
  hand_filed("asked", std::nullopt);
  // Four live rows hold "grab": food, taxi, mine and asked. "chosen" counts mine but not asked,
  // because asked is part of the request, and "longer" counts the row that "grab food" keeps. The
  // reply is compared as text, so the order of its keys matters too.
  EXPECT_EQ(run_text("rules_preview", {{"phrase", " Grab "}, {"transactionIds", {"asked"}}}),
            R"({"matches":4,"chosen":1,"longer":1,"taken_id":null,"taken_by":null})");

  const std::string food_rule = *text("SELECT id FROM rules");
  // The key already belongs to a rule, so the reply names that rule and its category instead of
  // refusing. That rule has the same length, not a greater one, so "longer" is 0.
  EXPECT_EQ(run_text("rules_preview", {{"phrase", "GRAB   food"}, {"transactionIds", nlohmann::json::array()}}),
            R"({"matches":1,"chosen":0,"longer":0,"taken_id":")" + food_rule + R"(","taken_by":"Food"})");
  // A phrase that cannot be saved gives an empty preview, not an error, unlike rules_create with
  // the same text.
  for (const std::string& phrase : {std::string("  "), repeat("x", 61)}) {
    EXPECT_EQ(run_text("rules_preview", {{"phrase", phrase}, {"transactionIds", nlohmann::json::array()}}),
              R"({"matches":0,"chosen":0,"longer":0,"taken_id":null,"taken_by":null})");
  }

  // Saved, the rule catches what the preview said: of the 4 matches, not the
  // hand choice outside the request, not the row the longer rule keeps, and
  // not the requested hand-filed row until it is handed back.
  rule("grab", transport);
  EXPECT_EQ(text("SELECT GROUP_CONCAT(id) FROM transactions WHERE category_id = ?1 AND category_by_hand = 0 "
                 "AND deleted_at IS NULL",
                 {transport}),
            "taxi");
}

TEST_F(LedgerTest, MatchedListsTheRuleThatWouldStillWin) {
  const std::string transport = category("Transport2");
  const std::string food = category("Food");
  row("food", "GRAB FOOD 77");
  row("taxi", "GRAB TAXI");
  row("blank", std::nullopt);
  const std::string grab = rule("grab", transport);
  // Of the four ids only taxi is listed. The proposed "grab food" would beat "grab" on the food
  // row, so that row drops out; "nothing" has no row, and blank has no description to match.
  EXPECT_EQ(
      run_text("rules_matched", {{"transactionIds", {"taxi", "nothing", "blank", "food"}}, {"proposed", "grab food"}}),
      R"([{"transaction_id":"taxi","rule_id":")" + grab + R"(","phrase":"grab","category_id":")" + transport +
          R"(","category_name":"Transport2"}])");
  // A proposal with an existing rule's key takes that rule out of the race.
  EXPECT_EQ(run_ok("rules_matched", {{"transactionIds", {"taxi", "food"}}, {"proposed", "GRAB"}}).size(), 0u);
  // A proposal that cannot be tidied is ignored.
  EXPECT_EQ(run_ok("rules_matched", {{"transactionIds", {"taxi", "food"}}, {"proposed", " "}}).size(), 2u);
  EXPECT_EQ(run_ok("rules_matched", {{"transactionIds", {"food"}}, {"proposed", nullptr}})[0]["rule_id"], grab);
}

// The rules are made in a different order from the one expected, so the list has to sort them:
// first by category name, then by phrase. Letter case must not count, since byte order would put
// "Bills2" before "bank fees2".
TEST_F(LedgerTest, ListCountsFiledAndExceptionsInCategoryOrder) {
  const std::string bills = category("Bills2");
  const std::string fees = category("bank fees2");
  row("a", "WATER 1");
  row("b", "WATER 2");
  row("c", "WATER 3");
  row("d", "POWER 1");
  rule("water", bills);
  rule("power", bills);
  rule("zzz", fees);
  rule("atm", fees);
  hand_filed("b", fees);
  hand_filed("c", bills);  // agrees with its rule: in neither field
  const auto list = run_ok("rules_list");
  // Has to stop the test on a wrong size, because the checks below index the list up to 3.
  ASSERT_EQ(list.size(), 4u);
  std::vector<std::string> order;
  for (const auto& r : list) order.push_back(r["phrase"].get<std::string>());
  EXPECT_EQ(order, (std::vector<std::string>{"atm", "zzz", "power", "water"}));
  // Three rows match "water", but only a is filed by it. Row b sits in another category by hand,
  // so it is the exception.
  EXPECT_EQ(list[3]["filed"], 1);
  EXPECT_EQ(list[3]["exceptions"].dump(), R"(["b"])");
  EXPECT_EQ(list[2]["filed"], 1);
  // Row b is in the category of "atm" but was put there by hand and does not match the phrase, so
  // it is not counted as filed by that rule.
  EXPECT_EQ(list[0]["filed"], 0);
  EXPECT_EQ(list[0]["exceptions"].dump(), "[]");
}

TEST_F(LedgerTest, RulesFileSavesHandsBackAndFilesInOneStep) {
  const std::string transport = category("Transport2");
  const std::string food = category("Food");
  row("a", "GRAB 1");
  row("b", "GRAB 2");
  row("c", "SHELL");
  hand_filed("b", food);
  new_log_details();
  const auto none = nlohmann::json::array();
  // The parts run in the order the log shows: save the rule, hand back `following`, file `filing`
  // by hand. The answer is the number of rows filed, here c; the next call moves two rows through
  // its rule and still answers 0.
  EXPECT_EQ(
      run_ok("rules_file", {{"filing", {"c"}}, {"categoryId", transport}, {"phrase", "grab"}, {"following", {"b"}}}),
      1);
  EXPECT_EQ(filed("a"), transport + "|0");
  EXPECT_EQ(filed("b"), transport + "|0");
  // No rule matches SHELL, so putting it into a category is a hand choice and carries the flag.
  EXPECT_EQ(filed("c"), transport + "|1");
  EXPECT_EQ(new_log_details(), (std::vector<std::string>{"added a rule for Transport2; 1 transactions changed category",
                                                         "let the rules categorize 1 transactions",
                                                         "categorized 1 transactions as Transport2"}));
  // The same phrase into another category moves the rule; an empty filing
  // files nothing and logs no filing.
  EXPECT_EQ(run_ok("rules_file", {{"filing", none}, {"categoryId", food}, {"phrase", "GRAB"}, {"following", none}}), 0);
  EXPECT_EQ(new_log_details(), (std::vector<std::string>{"moved a rule to Food; 2 transactions changed category"}));
  // A phrase without a category is ignored; the filing takes rows out.
  EXPECT_EQ(
      run_ok("rules_file", {{"filing", {"a"}}, {"categoryId", nullptr}, {"phrase", "shell"}, {"following", none}}), 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM rules"), 1);
  // The moved rule would put row a into Food, so having no category disagrees with it and the flag
  // is set.
  EXPECT_EQ(filed("a"), "-|1");
  EXPECT_EQ(new_log_details(), (std::vector<std::string>{"took 1 transactions out of their category"}));
}

TEST_F(LedgerTest, StoredStatementIsFiledByTheRulesInItsOwnTransaction) {
  const std::string dining = category("Dining2");
  rule("coffee", dining);
  // Files the same reading at the same path each time, so the second call acts as reading the
  // document again. The reading is moved away and has to be built anew per call. A failed ASSERT
  // in here leaves only the lambda, not the test.
  const auto store = [&] {
    PdfReading reading;
    reading.text = "Account number 12345678\n";
    reading.items = testing::basic_statement().items();
    auto guard = with_database(*db);
    auto stored = file_document(guard->connection(), app().state<Neighbours>(), "bank/jan.pdf", std::move(reading));
    ASSERT_TRUE(stored.ok()) << stored.error();
  };
  // Looks a row up by its description, because its id is given when the statement is stored and
  // the test does not know it.
  const auto filed_as = [&](const std::string& description) {
    return text("SELECT COALESCE(category_id, '-') || '|' || category_by_hand FROM transactions WHERE description = ?1",
                {description})
        .value_or("no row");
  };
  store();
  EXPECT_EQ(filed_as("Coffee"), dining + "|0");
  EXPECT_EQ(filed_as("Salary"), "-|0");
  // Read again: the hand choice is carried over and no rule overrides it;
  // the rules file the rest again.
  rule("salary", dining);
  // Comes after the "salary" rule, which points at another category, so the hand choice and the
  // rule disagree when the statement is read again.
  exec("UPDATE transactions SET category_id = 'shipped-salary', category_by_hand = 1 WHERE description = 'Salary'");
  // Clears the category but leaves the hand flag at 0, so the row's return to its category can
  // only be the work of the second store.
  exec("UPDATE transactions SET category_id = NULL WHERE description = 'Coffee'");
  store();
  EXPECT_EQ(filed_as("Coffee"), dining + "|0");
  EXPECT_EQ(filed_as("Salary"), "shipped-salary|1");
}

}  // namespace
}  // namespace quill
