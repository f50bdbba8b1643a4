// Categories: the name rules as a table, the starter list, and the commands
// that create, change, remove and assign them.
#include "ledger/categories.h"

#include "ledger_fixture.h"

namespace quill {
namespace {

using testing::LedgerTest;
using testing::repeat;

// One row of the name table. `refused` decides how `reply` is read: as the whole error sentence,
// or as the name that was stored. `label` becomes the end of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct NameCase {
  const char* label;
  std::string live;   // a live category made first ("" for none)
  std::string typed;  // the name then created
  std::string reply;  // the stored name, or the refusal
  bool refused;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.label;
}

// LedgerTest already is a GoogleTest fixture, so the parameter comes in through
// WithParamInterface. TestWithParam would bring a second ::testing::Test base.
class CategoryName : public LedgerTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(CategoryName, CreateTidiesOrRefuses) {
  const NameCase& c = GetParam();
  // The earlier category is made first, so the create below meets it as a live name.
  if (!c.live.empty()) category(c.live);
  Answer a = run("categories_create", {{"name", c.typed}, {"shared", false}});
  if (c.refused) {
    ASSERT_EQ(a.kind, CommandReply::Kind::Error) << a.text;
    EXPECT_EQ(a.text, c.reply);
  } else {
    // An error reply is plain text, so the kind has to be settled before the text is parsed as
    // JSON.
    ASSERT_EQ(a.kind, CommandReply::Kind::Json) << a.text;
    EXPECT_EQ(nlohmann::json::parse(a.text)["name"], c.reply);
  }
}

// Begins with the full stop because it follows the name in the sentence. That name is the one just
// typed, not the one already stored: "groceries" is refused because of the starter "Groceries".
const std::string kTaken = ". Two with one name would be one bucket read as two.";
// Length is counted in characters, not bytes: forty é take 80 bytes and pass, while forty-one of
// them are refused just like forty-one plain letters.
const std::string kTooLong = "that name is too long to read in a list. Keep it under 40 characters.";

// Names clash when they are equal after full Unicode case folding: ß folds to "ss", so "Straße"
// meets "STRASSE", and the final ς equals Σ. Accents still count, so "Ete" may stand beside "Été".
// Trimming takes the wide space "\xE3\x80\x80" off the end but leaves the double space inside
// "Coffee  shops". The sharp s literal is split because "\x9Fe" would be read as one longer hex
// escape.
INSTANTIATE_TEST_SUITE_P(
    Names, CategoryName,
    ::testing::Values(
        NameCase{"Trimmed", "", " \t Coffee  shops\xE3\x80\x80", "Coffee  shops", false},
        NameCase{"OnlySpaces", "", " \xC2\xA0 ", "give the category a name, so you can find it again", true},
        NameCase{"FortyAccented", "", repeat("\xC3\xA9", 40), repeat("\xC3\xA9", 40), false},
        NameCase{"FortyOne", "", repeat("a", 41), kTooLong, true},
        NameCase{"FortyOneAccented", "", repeat("\xC3\xA9", 41), kTooLong, true},
        NameCase{"AsciiCase", "", "groceries", "there is already a category called groceries" + kTaken, true},
        // The database index folds ASCII only; these are the same names too.
        NameCase{"AccentCase", "\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89",
                 "there is already a category called \xC3\xA9T\xC3\x89" + kTaken, true},
        NameCase{"SharpS",
                 "Stra\xC3\x9F"
                 "e",
                 "STRASSE", "there is already a category called STRASSE" + kTaken, true},
        NameCase{"FinalSigma", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82",
                 "there is already a category called \xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82" + kTaken, true},
        NameCase{"DifferentAccent", "\xC3\x89t\xC3\xA9", "Ete", "Ete", false}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(LedgerTest, StarterListInNameOrder) {
  const auto list = run_ok("categories_list");
  std::vector<std::string> names;
  for (const auto& c : list) names.push_back(c["name"].get<std::string>());
  // The whole list is compared, so adding, renaming or reordering a starter category has to be
  // matched here.
  EXPECT_EQ(names, (std::vector<std::string>{"Bank fees",
                                             "Bills and utilities",
                                             "Cash",
                                             "Dining",
                                             "Family",
                                             "Groceries",
                                             "Health",
                                             "Insurance",
                                             "Legal",
                                             "Loan payment",
                                             "Other income",
                                             "Personal",
                                             "Phone and internet",
                                             "Rent or mortgage",
                                             "Salary",
                                             "Savings and investments",
                                             "Shopping",
                                             "Subscriptions",
                                             "Transport",
                                             "Travel"}));
  // Counting from 0, entry 6 is "Health". It starts out unshared, and its id is readable text,
  // which is why other tests can name starter categories directly.
  EXPECT_EQ(list[6].dump(),
            R"({"id":"shipped-health","name":"Health","shared":false,"shipped":true,"transactions":0})");
}

TEST_F(LedgerTest, RemovedNameIsFreeAgain) {
  // While the starter category is live, "groceries" is refused, as the table above shows. Once it
  // is removed the name no longer counts as taken, and the new category is an ordinary one with
  // `shipped` false.
  run_ok("categories_remove", {{"id", "shipped-groceries"}});
  const auto made = run_ok("categories_create", {{"name", "groceries"}, {"shared", true}});
  EXPECT_EQ(made["name"], "groceries");
  EXPECT_EQ(made["shared"], true);
  EXPECT_EQ(made["shipped"], false);
}

TEST_F(LedgerTest, UpdateLogsOnlyASharingChange) {
  new_log_details();
  t.platform->clear_events();
  // A category doesn't clash with itself, so changing the case of its own name is allowed. Sharing
  // was already on, so nothing is logged.
  auto renamed = run_ok("categories_update", {{"id", "shipped-groceries"}, {"name", "GROCERIES"}, {"shared", true}});
  EXPECT_EQ(renamed["name"], "GROCERIES");  // its own name in another case
  EXPECT_TRUE(new_log_details().empty());
  // Name and sharing change together here, but just the sharing is logged, and under the new name.
  run_ok("categories_update", {{"id", "shipped-groceries"}, {"name", "Food"}, {"shared", false}});
  EXPECT_EQ(new_log_details(), (std::vector<std::string>{"Food never shared with an AI"}));
  // Two updates succeeded, so there are two equal announcements. The rename was announced although
  // it wasn't logged.
  EXPECT_EQ(changes(), std::vector<std::string>(2, R"(["documents","sharing"])"));
  // "food" clashes with the renamed "Food", so the check looks at present names and not at the
  // starter ones.
  EXPECT_EQ(run_error("categories_update", {{"id", "shipped-dining"}, {"name", "food"}, {"shared", true}}),
            "there is already a category called food" + kTaken);
  run_ok("categories_remove", {{"id", "shipped-dining"}});
  EXPECT_EQ(run_error("categories_update", {{"id", "shipped-dining"}, {"name", "Dining"}, {"shared", true}}),
            "that category is no longer there");
  EXPECT_EQ(run_error("categories_remove", {{"id", "shipped-dining"}}), "that category is no longer there");
}

TEST_F(LedgerTest, CreateLogsWithTheSharingPhrase) {
  new_log_details();
  t.platform->clear_events();
  const auto made = run_ok("categories_create", {{"name", " Pets "}, {"shared", true}});
  EXPECT_EQ(made["transactions"], 0);
  EXPECT_EQ(new_log_details(), (std::vector<std::string>{"added the category Pets (may be shared with an AI)"}));
  // Creating a category announces "documents" alone, whereas updating one adds "sharing".
  EXPECT_EQ(changes(), (std::vector<std::string>{R"(["documents"])"}));
}

TEST_F(LedgerTest, RemovingRefilesTheRulesRowsAndLeavesHandRowsPointing) {
  const std::string pets = category("Pets");
  const std::string vet = category("Vet");
  row("food", "PETCO FOOD");
  row("clinic", "PETCO CLINIC");
  row("mine", "TOYS");
  // "petco" matches both the food and the clinic row, but the clinic row ends up with Vet: the
  // narrower "petco clinic" wins over it.
  rule("petco", pets);
  rule("petco clinic", vet);
  rule("petco food", pets);
  hand_filed("mine", pets);
  EXPECT_EQ(number("SELECT COUNT(*) FROM transactions WHERE category_id = ?1", {pets}), 2);  // food and mine
  for (const auto& c : run_ok("categories_list")) {
    if (c["id"] == pets) {
      EXPECT_EQ(c["transactions"], 2);
    }
  }
  new_log_details();
  EXPECT_TRUE(run_ok("categories_remove", {{"id", pets}}).is_null());
  // Both rules that led to Pets go with it, and just "petco clinic" stays.
  EXPECT_EQ(number("SELECT COUNT(*) FROM rules"), 1);
  // filed() gives the category id, or "-" for none, then 1 if the row was filed by hand. The food
  // row has no rule left and becomes empty, while the clinic row keeps Vet.
  EXPECT_EQ(filed("food"), "-|0");
  EXPECT_EQ(filed("clinic"), vet + "|0");
  // A choice made by hand isn't rewritten: the row still holds the id of the removed category.
  EXPECT_EQ(filed("mine"), pets + "|1");
  EXPECT_EQ(new_log_details(),
            (std::vector<std::string>{"removed the category Pets; the transactions in it now have none"}));
  for (const auto& c : run_ok("categories_list")) EXPECT_NE(c["id"], pets);
}

TEST_F(LedgerTest, AssignFilesByHandAndLogs) {
  const std::string pets = category("Pets");
  row("a", "PETCO");
  row("b", "PETCO");
  row("gone", "PETCO");
  exec("UPDATE transactions SET deleted_at = 'x' WHERE id = 'gone'");
  new_log_details();
  t.platform->clear_events();
  EXPECT_EQ(run_ok("categories_assign", {{"transactionIds", {"a", "b"}}, {"categoryId", pets}}), 2);
  // Rows marked deleted are passed over, so the count is 0. Unlike the empty list below, this call
  // is still logged.
  EXPECT_EQ(run_ok("categories_assign", {{"transactionIds", {"gone"}}, {"categoryId", pets}}), 0);
  // A null category takes the row out of its category and has a log sentence of its own.
  EXPECT_EQ(run_ok("categories_assign", {{"transactionIds", {"a"}}, {"categoryId", nullptr}}), 1);
  EXPECT_EQ(run_ok("categories_assign", {{"transactionIds", nlohmann::json::array()}, {"categoryId", pets}}), 0);
  EXPECT_EQ(new_log_details(),
            (std::vector<std::string>{"categorized 2 transactions as Pets", "categorized 0 transactions as Pets",
                                      "took 1 transactions out of their category"}));
  EXPECT_EQ(changes().size(), 4u);  // the empty one announces too
  // Assigning skips deleted rows, so the category is set by SQL. Pets is now held by b and by the
  // deleted row, while a was taken out, so the list has to say 1.
  exec("UPDATE transactions SET category_id = ?1 WHERE id = 'gone'", {pets});
  for (const auto& c : run_ok("categories_list")) {
    if (c["id"] == pets) {
      EXPECT_EQ(c["transactions"], 1) << "only live rows count";
    }
  }
  run_ok("categories_remove", {{"id", pets}});
  // Pets is gone, so a real assignment is refused. The same call with no transactions still
  // returns 0: with nothing to file, the missing category raises no error.
  EXPECT_EQ(run_error("categories_assign", {{"transactionIds", {"b"}}, {"categoryId", pets}}),
            "that category is no longer there");
  EXPECT_EQ(run_ok("categories_assign", {{"transactionIds", nlohmann::json::array()}, {"categoryId", pets}}), 0);
}

TEST_F(LedgerTest, CategoryCommandsWhileLocked) {
  lock_database();
  // These commands read the database, so each has to answer with the locked sentence rather than
  // an empty list.
  for (const char* name : {"categories_list", "rules_list", "accounts_list"})
    EXPECT_EQ(run_error(name), kLockedSentence) << name;
  EXPECT_EQ(run_error("categories_create", {{"name", "x"}, {"shared", false}}), kLockedSentence);
  // `shared` is missing and the database is locked as well. Just an error is asked for, so the
  // test doesn't settle which of the two is reported.
  EXPECT_EQ(run("categories_create", {{"name", "x"}}).kind, CommandReply::Kind::Error);
}

}  // namespace
}  // namespace quill
