// Accounts: the currency check as a table, every refusal sentence, removing
// an account detaching its documents all or nothing, and a statement taking
// its account's currency.
#include "ledger/accounts.h"

#include "ledger_fixture.h"

namespace quill {
namespace {

using testing::LedgerTest;

// One row of the currency table. `typed` goes to parse_currency untouched, and an empty `code`
// sends the test down its refusal branch, so a row can't expect an accepted but empty result.
struct CurrencyCase {
  std::string typed;
  std::string code;  // empty: refused
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside CurrencyCase. A
// failing row then shows the typed text in quotes, which makes stray spaces visible.
void PrintTo(const CurrencyCase& c, std::ostream* os) {
  *os << '"' << c.typed << '"';
}

class ParseCurrency : public ::testing::TestWithParam<CurrencyCase> {};

TEST_P(ParseCurrency, AcceptsThreeLettersOnly) {
  const CurrencyCase& c = GetParam();
  auto code = parse_currency(c.typed);
  if (c.code.empty()) {
    ASSERT_FALSE(code.ok());
    // The sentence quotes the input as typed, not as trimmed: "  us " comes back with its spaces
    // inside the quotes.
    EXPECT_EQ(code.error(), "'" + c.typed + "' is not a currency code. Use the three-letter form, like MYR or USD.");
  } else {
    ASSERT_TRUE(code.ok()) << code.error();
    EXPECT_EQ(*code, c.code);
  }
}

// "\xC2\xA0" is a no-break space in UTF-8, so trimming has to go beyond ASCII blanks. "\xC3\x89UR"
// is É, U, R: three letters to a reader, but É is not ASCII and is refused. "U D" and "12$" are
// three bytes long, which shows that length alone is not enough.
INSTANTIATE_TEST_SUITE_P(Codes, ParseCurrency,
                         ::testing::Values(CurrencyCase{" myr ", "MYR"}, CurrencyCase{"\tUsd\xC2\xA0", "USD"},
                                           CurrencyCase{"EUR", "EUR"}, CurrencyCase{"  us ", ""},
                                           CurrencyCase{"EURO", ""}, CurrencyCase{"\xC3\x89UR", ""},
                                           CurrencyCase{"U D", ""}, CurrencyCase{"", ""}, CurrencyCase{"12$", ""}));

// The nullptr defaults become JSON null, so `bank` and `accountNumber` are sent as keys even when
// a test leaves them out.
nlohmann::json account_args(const std::string& label, const std::string& currency, nlohmann::json bank = nullptr,
                            nlohmann::json number = nullptr) {
  return {{"label", label}, {"bank", bank}, {"accountNumber", number}, {"currency", currency}};
}

TEST_F(LedgerTest, CreateTrimsAndRefusesInOrder) {
  // Reading the log here drops what the set-up wrote, so the next read holds just the rows this
  // test causes. The events are cleared for the same reason.
  new_log_details();
  t.platform->clear_events();
  auto made = run_ok("accounts_create", account_args("  Everyday ", " myr", "  ", ""));
  EXPECT_EQ(made["label"], "Everyday");
  EXPECT_EQ(made["currency"], "MYR");
  EXPECT_TRUE(made["bank"].is_null());
  EXPECT_TRUE(made["account_number"].is_null());
  EXPECT_EQ(made["documents"], 0);
  EXPECT_EQ(new_log_details(), (std::vector<std::string>{"added the account Everyday (MYR)"}));
  // One announcement carrying three topics, not three announcements.
  EXPECT_EQ(changes(), (std::vector<std::string>{R"(["accounts","documents","sharing"])"}));
  // The label is looked at before the currency.
  EXPECT_EQ(run_error("accounts_create", account_args("   ", "nope")),
            "give the account a name, so you can tell it from the others");
  EXPECT_EQ(run_error("accounts_create", account_args("Savings", " ringgit ")),
            "' ringgit ' is not a currency code. Use the three-letter form, like MYR or USD.");
  // Here the `currency` key is missing altogether. Just the kind of reply is checked, not its
  // wording.
  EXPECT_EQ(run("accounts_create", {{"label", "x"}, {"bank", nullptr}, {"accountNumber", nullptr}}).kind,
            CommandReply::Kind::Error);
  // Three refused calls came after the last read, and none of them left a log row.
  EXPECT_TRUE(new_log_details().empty());
}

TEST_F(LedgerTest, UpdateReplacesEveryFieldAndRefusesARemovedAccount) {
  // The account starts with every field filled, so the update below can be seen to overwrite or
  // clear each one.
  const std::string id = run_ok("accounts_create", account_args("Card", "usd", "Maybank", "123"))["id"];
  // Comparing the whole text pins the key order as well. The blank bank turns into null, " 9 " is
  // trimmed to "9" and "sgd" is stored in capitals.
  EXPECT_EQ(
      run_text("accounts_update",
               {{"id", id}, {"label", "Card 2"}, {"bank", " "}, {"accountNumber", " 9 "}, {"currency", "sgd"}}),
      R"({"id":")" + id + R"(","label":"Card 2","bank":null,"account_number":"9","currency":"SGD","documents":0})");
  // The creation was logged too, so the update's row is the last one.
  EXPECT_EQ(new_log_details().back(), "changed the account Card 2 (SGD)");
  run_ok("accounts_remove", {{"id", id}});
  new_log_details();
  EXPECT_EQ(run_error("accounts_update",
                      {{"id", id}, {"label", "x"}, {"bank", nullptr}, {"accountNumber", nullptr}, {"currency", "USD"}}),
            "that account no longer exists");
  EXPECT_TRUE(new_log_details().empty());
}

// Byte order puts capitals first: 'Z' is 0x5A and 'a' is 0x61, so "Zebra" comes before "apple"
// although it was created second.
TEST_F(LedgerTest, ListsInByteOrderWithLiveDocumentCounts) {
  const std::string a = run_ok("accounts_create", account_args("apple", "USD"))["id"];
  run_ok("accounts_create", account_args("Zebra", "USD"));
  add_document({.id = "d1", .path = "x/1.pdf", .account_id = a});
  add_document({.id = "d2", .path = "x/2.pdf", .doc_type = "attachment", .account_id = a});
  // Removal in these tables is a mark in `deleted_at`; the row stays. Of the two documents on
  // "apple", d2 now drops out of the count, leaving 1.
  exec("UPDATE documents SET deleted_at = 'x' WHERE id = 'd2'");
  const auto list = run_ok("accounts_list");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["label"], "Zebra");
  EXPECT_EQ(list[1]["label"], "apple");
  EXPECT_EQ(list[1]["documents"], 1);
}

TEST_F(LedgerTest, RemoveDetachesEveryDocumentOnce) {
  const std::string id = run_ok("accounts_create", account_args("Card", "USD"))["id"];
  for (const char* doc : {"a", "b", "c", "t"})
    add_document({.id = doc, .path = std::string("x/") + doc, .account_id = id});
  exec("UPDATE documents SET deleted_at = 'x' WHERE id = 't'");
  EXPECT_EQ(run_ok("accounts_list")[0]["documents"], 3);
  new_log_details();
  // Four, although the list just said 3: detaching reaches the document marked deleted as well, so
  // no row is left pointing at a removed account.
  EXPECT_EQ(run_ok("accounts_remove", {{"id", id}}), 4);
  EXPECT_EQ(new_log_details(),
            (std::vector<std::string>{"removed an account; 4 document(s) kept, now with no account"}));
  EXPECT_EQ(number("SELECT COUNT(*) FROM documents WHERE account_id IS NOT NULL"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM documents"), 5);  // the fixture's statement too
  EXPECT_EQ(run_error("accounts_remove", {{"id", id}}), "that account no longer exists");
  auto guard = with_database(*db);
  EXPECT_EQ(account_currency(guard->connection(), id), std::nullopt);
}

// Removing is one transaction with its log row: an account that cannot be
// marked removed keeps its documents.
TEST_F(LedgerTest, RemoveIsAllOrNothing) {
  const std::string id = run_ok("accounts_create", account_args("Card", "USD"))["id"];
  add_document({.id = "a", .path = "x/a", .account_id = id});
  // The trigger makes the step that marks the account removed fail, and its own text comes back as
  // the command's error.
  exec("CREATE TRIGGER broken BEFORE UPDATE OF deleted_at ON accounts BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  new_log_details();
  EXPECT_EQ(run_error("accounts_remove", {{"id", id}}), "disk full");
  // The document still names the account, so no detaching outlives the failed removal.
  EXPECT_EQ(text("SELECT account_id FROM documents WHERE id = 'a'"), id);
  EXPECT_TRUE(new_log_details().empty());
  // An unknown id detaches nothing either.
  EXPECT_EQ(run_error("accounts_remove", {{"id", "nobody"}}), "that account no longer exists");
}

TEST_F(LedgerTest, StatementTakesItsAccountsCurrency) {
  const std::string id = run_ok("accounts_create", account_args("Card", "jpy"))["id"];
  {
    // The inner block ends the guard's life before the commands below run against the same
    // database.
    auto guard = with_database(*db);
    EXPECT_EQ(account_currency(guard->connection(), id), "JPY");
  }
  // The fixture's statement is put on the account. Its detail then reports JPY, the stored form of
  // the typed "jpy", and the account's label.
  run_ok("documents_set_account", {{"relative", "bank/s1.pdf"}, {"accountId", id}});
  const auto detail = run_ok("documents_detail", {{"relative", "bank/s1.pdf"}});
  EXPECT_EQ(detail["currency"], "JPY");
  EXPECT_EQ(detail["account_label"], "Card");
}

TEST_F(LedgerTest, SuggestedCurrenciesWorkWhileLocked) {
  lock_database();
  // The list is compared as text, so its order counts too. Unlike accounts_list, this command
  // answers while the database is locked.
  EXPECT_EQ(run_ok("accounts_suggested_currencies").dump(),
            R"(["MYR","SGD","USD","EUR","GBP","AUD","JPY","IDR","THB","PHP","INR","CNY","HKD","CAD","NZD","CHF"])");
}

}  // namespace
}  // namespace quill
