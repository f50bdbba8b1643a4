// What a statement's verdict says of it, judged layout by layout: each made as
// a PDF and read through the reader program, beside its tampered copies (one
// amount, one balance, one row removed, the closing changed). A statement is
// kept only with the figures it prints; a layout the reader could not read is
// never said to disagree with itself; and only a located disagreement reaches
// the page as "did not add up".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "banking/check.h"
#include "documents/pdf_reading.h"
#include "documents_fixture.h"
#include "made_statements.h"
#include "statement_facts_pdf.h"
#include "statement_pdf.h"
#include "statement_verdicts_pdf.h"
#include "support/temp_dir.h"
#include "support/verdicts.h"

namespace quill {
namespace {

using testing::grouped_money;
using testing::kRunBalanceR;
using testing::kRunDateX;
using testing::kRunDescriptionX;
using testing::kRunInR;
using testing::kRunOutR;
using testing::Move;
using testing::PageLayout;
using testing::PdfBuilder;
using testing::PrintedLine;
using testing::Tamper;
using namespace quill::testing;  // the made layouts
using Kinds = std::set<std::string>;
namespace fs = std::filesystem;

const Kinds kKept = {"proven", "pair", "day_by_day"};
const Kinds kNotKept = {"figures_disagree", "not_understood", "no_table"};
// A genuine layout: kept with its own figures, or not understood; never said
// to disagree.
const Kinds kNeverDisagrees = {"proven", "pair", "day_by_day", "not_understood"};

std::string money(int64_t cents) {
  return printed_money(cents);
}

// A kept row: its date (checked when given), its description (checked when
// given; a trailing "*" checks only its beginning), its amount signed by its
// direction (positive in), and the balance after it when given.
struct Seen {
  std::string date;
  std::string description;
  int64_t cents;
  std::optional<int64_t> balance = std::nullopt;
};

// What a kept reading must hold. Without `signs` only the sizes of the
// balances and amounts are checked (which way a card's money went is a test
// of its own).
struct Facts {
  int64_t opening;
  int64_t closing;
  std::optional<std::vector<Seen>> rows;
  bool signs = true;
};

struct Want {
  Kinds kinds;
  std::optional<Facts> facts = std::nullopt;
};

struct Case {
  std::string name;
  PdfBuilder pdf;
  Want want;
};
using Cases = std::vector<Case>;

// The layout as printed and its four tampered copies, `make` printing the
// changes a Tamper asks for; `row` is the row whose amount or balance is
// changed or which is left out.
template <class Make>
void add_tampered(Cases& out, const std::string& layout, Make make, const Want& genuine, int row,
                  const Kinds& tampered = kNotKept) {
  out.push_back({layout + ", as printed", make(Tamper{}), genuine});
  out.push_back({layout + ", one amount changed", make(Tamper{.amount_row = row, .amount_off = 1000}), {tampered}});
  out.push_back({layout + ", one balance changed", make(Tamper{.balance_row = row, .balance_off = 100}), {tampered}});
  out.push_back({layout + ", one row removed", make(Tamper{.removed = row}), {tampered}});
  out.push_back({layout + ", the closing changed", make(Tamper{.closing_off = 500}), {tampered}});
}

std::string join(const Kinds& kinds) {
  std::string out;
  for (const auto& k : kinds) out += (out.empty() ? "" : " or ") + k;
  return out;
}

// A running balance under a summary naming its opening and closing, and
// with `available` the closing with an overdraft's room added. A tampered
// copy changes its last row, so that the copy without it ends on a balance
// of its own that only the summary's closing contradicts.
PdfBuilder summary_over_running_pdf(const Tamper& t, bool available) {
  PageLayout p = march_page(100000, {{"02/03", "GROCER", -4510}, {"09/03", "SALARY", 150000}}, t);
  p.summary = {{"Opening balance", money(100000)}, {"Closing balance", money(245490 + t.closing_off)}};
  if (available) p.summary.push_back({"Closing available balance", money(295490 + t.closing_off)});
  return testing::pages_pdf({p});
}

// No balance column, and under a line across the page that ends the table a
// row the reader does not lay out, its money under the money-in column, which
// the printed closing counts.
PdfBuilder row_outside_the_table_pdf(const Tamper& t) {
  const std::vector<testing::PlainRowPrinted> rows = {
      {"03/02", "DEPOSIT", 30000}, {"10/02", "WITHDRAWAL", -12000}, {"20/02", "CARD PAYMENT", -3000}};
  PageLayout p;
  p.heading = {"Current Account Statement", "Statement period 01/02/2024 to 29/02/2024",
               "Account number: 4400 1200 7788"};
  p.summary = {{"Opening balance", money(100000 + (t.balance_row >= 0 ? t.balance_off : 0))},
               {"Closing balance", money(115500 + t.closing_off)}};
  p.heads = {"Date", "Description", "Money out", "Money in", ""};
  for (size_t i = 0; i < rows.size(); ++i) {
    if (static_cast<int>(i) == t.removed) continue;
    const int64_t a =
        (rows[i].cents < 0 ? -rows[i].cents : rows[i].cents) + (static_cast<int>(i) == t.amount_row ? t.amount_off : 0);
    p.lines.push_back({{kRunDateX, rows[i].date},
                       {kRunDescriptionX, rows[i].description},
                       {rows[i].cents < 0 ? kRunOutR : kRunInR, money(a), true}});
  }
  p.lines.push_back(testing::across_the_page().front());
  p.lines.push_back({{kRunDescriptionX, "Interest"}, {kRunInR, "5.00", true}});
  return testing::pages_pdf({p});
}

// A figure under the balance column below the table that is none of its
// balances.
PdfBuilder balance_outside_pdf(const Tamper& t = {}) {
  PageLayout p = march_page(100000, {{"02/03", "GROCER", -4510}, {"09/03", "SALARY", 150000}}, t);
  PdfBuilder b = testing::pages_pdf({p});
  b.text(kRunDateX, 300, "Your arranged overdraft limit is shown here").right_text(kRunBalanceR, 300, "500.00");
  return b;
}

class StatementVerdicts : public testing::MadeStatements {
 protected:
  void check(const Cases& cases) {
    for (const auto& c : cases) check_one(c);
  }
  // Checks one case; answers its verdict.
  StatementVerdict check_one(const Case& c) {
    const StatementVerdict v = verdict(c.pdf);
    const std::string kind = testing::verdict_kind(v);
    std::string said = kind;
    for (const auto& r : testing::held_reasons(v)) said += "\n    " + r;
    const StatementReading* reading = kept_reading(v);
    if (reading)
      said += " from " + std::to_string(reading->opening_balance) + " to " + std::to_string(reading->closing_balance) +
              " in " + std::to_string(reading->rows.size()) + " rows, dated " + reading->doc_date.value_or("-");
    // Every verdict is kept in the test's record, passing or not, so a run
    // shows what each layout is read as.
    RecordProperty("verdict: " + c.name, said);
    EXPECT_TRUE(c.want.kinds.contains(kind)) << c.name << ": wanted " << join(c.want.kinds) << ", gave " << said;
    if (!reading || !c.want.facts || !kKept.contains(kind)) return v;
    const Facts& f = *c.want.facts;
    auto size = [&](int64_t cents) { return f.signs || cents >= 0 ? cents : -cents; };
    EXPECT_EQ(size(reading->opening_balance), size(f.opening)) << c.name << " opening";
    EXPECT_EQ(size(reading->closing_balance), size(f.closing)) << c.name << " closing";
    if (!f.rows) return v;
    EXPECT_EQ(reading->rows.size(), f.rows->size()) << c.name << ": " << said;
    for (size_t i = 0; i < reading->rows.size() && i < f.rows->size(); ++i) {
      const StatementRow& got = reading->rows[i];
      const Seen& want = (*f.rows)[i];
      const std::string at = c.name + ", row " + std::to_string(i);
      if (!want.date.empty()) EXPECT_EQ(got.occurred_on.value_or(""), want.date) << at;
      const std::string description = got.description.value_or("");
      if (!want.description.empty() && want.description.back() == '*')
        EXPECT_EQ(description.substr(0, want.description.size() - 1),
                  want.description.substr(0, want.description.size() - 1))
            << at << ": " << description;
      else if (!want.description.empty())
        EXPECT_EQ(description, want.description) << at;
      const int64_t signed_amount = got.direction == Direction::In ? got.amount : -got.amount;
      EXPECT_EQ(size(signed_amount), size(want.cents)) << at << " amount";
      if (want.balance) EXPECT_EQ(size(got.balance_after), size(*want.balance)) << at << " balance";
    }
    return v;
  }
};

// ---------------------------------------------------------------------------
// Two statements in one file are not one statement: neither is a file with
// two periods, nor one with rows dated after its own period.
TEST_F(StatementVerdicts, MoreThanOneStatementIsNotKeptAsOne) {
  Cases cases;
  cases.push_back({"February alone",
                   testing::pages_pdf({month_statement("Statement period 01/02/2025 to 28/02/2025", kFebruaryOpening,
                                                       kFebruary, {}, "01/02", "28/02", true, true, nullptr)}),
                   {{"proven"}, Facts{kFebruaryOpening, 475546, std::nullopt}}});
  add_tampered(cases, "February then March", two_statements, {kNotKept}, 1);
  add_tampered(cases, "two periods", two_periods, {kNotKept}, 1);
  add_tampered(cases, "rows after the period", rows_after_period, {kNotKept}, 3);
  check(cases);
}

// A foreign-currency line under a purchase is part of the row above, not a
// row of 0.00.
TEST_F(StatementVerdicts, ACurrencyNoteIsPartOfTheRowAbove) {
  auto card = [](const std::string& column) {
    return [column](const Tamper& t) {
      return card_pdf(25000,
                      {{"03 May", "GROCER", 8410},
                       {"07 May", "HOTEL NEW YORK", 16520, currency_note(column, kRunBalanceR)},
                       {"12 May", "PAYMENT RECEIVED", -20000},
                       {"14 May", "BOOKSHOP", 1950}},
                      t, false);
    };
  };
  const Facts card_rows{25000, 31880,
                        std::vector<Seen>{{"2019-05-03", "GROCER", 8410},
                                          {"2019-05-07", "HOTEL NEW YORK*", 16520},
                                          {"2019-05-12", "PAYMENT RECEIVED", 20000},
                                          {"2019-05-14", "BOOKSHOP", 1950}},
                        false};
  Cases cases;
  add_tampered(cases, "card, note reading 0.00", card("0.00"), {{"pair"}, card_rows}, 0);
  add_tampered(cases, "card, note reading a rate", card("1.2480"), {{"pair"}, card_rows}, 0);
  // A bank account's running balance, the note's 0.00 in the money-out column.
  auto account = [](const Tamper& t) {
    return testing::pages_pdf({march_page(100000,
                                          {{"02/03", "GROCER", -4510},
                                           {"05/03", "HOTEL NEW YORK", -16520, currency_note("0.00", kRunOutR)},
                                           {"09/03", "SALARY", 150000}},
                                          t)});
  };
  add_tampered(cases, "account, note reading 0.00", account,
               {{"proven"},
                Facts{100000, 228970,
                      std::vector<Seen>{{"2024-03-02", "GROCER", -4510, 95490},
                                        {"2024-03-05", "HOTEL NEW YORK*", -16520, 78970},
                                        {"2024-03-09", "SALARY", 150000, 228970}}}},
               1);
  check(cases);
}

// Two figures labelled as the closing balance that disagree: the statement
// is not kept, and its figures are said to disagree.
TEST_F(StatementVerdicts, TwoClosingFiguresThatDisagreeAreNotKept) {
  const std::vector<CardMove> rows = {
      {"03 May", "FURNITURE STORE", 41230}, {"06 May", "GARAGE", 36729}, {"11 May", "PAYMENT RECEIVED", -10000}};
  auto card = [&](const std::string& closing_label, int64_t new_off) {
    return [=](const Tamper& t) {
      return card_pdf(100000, rows, t, false, {{closing_label, 0}, {"New Balance", new_off}});
    };
  };
  Cases cases;
  cases.push_back({"both figures say 1,679.59",
                   card("Transaction Balance", 0)(Tamper{}),
                   {{"pair"}, Facts{100000, 167959, std::nullopt, false}}});
  add_tampered(cases, "New Balance 1,689.59 beside Transaction Balance 1,679.59", card("Transaction Balance", 1000),
               {{"figures_disagree"}}, 1, {"figures_disagree"});
  add_tampered(cases, "New Balance 1,689.59 beside Closing Balance 1,679.59", card("Closing Balance", 1000),
               {{"figures_disagree"}}, 1, {"figures_disagree"});
  check(cases);
}

// An account that prints no balance of its own, on a page whose "Rewards
// pot" box prints two balances that differ by the rows' net: the box's
// balances are not the account's.
TEST_F(StatementVerdicts, AnotherSectionsBalancesAreNotTheAccounts) {
  const std::vector<testing::PlainRowPrinted> rows = {
      {"03/02", "DEPOSIT", 30000}, {"10/02", "WITHDRAWAL", -12000}, {"20/02", "CARD PAYMENT", -3000}};
  // With `own`, the account prints 1,000.00 to 1,150.00 above its table;
  // the pot's box is printed above the table or below it.
  auto statement = [&](bool own, bool box_above) {
    return [=](const Tamper& t) {
      PageLayout p;
      p.heading = {"Current Account Statement", "Statement period 01/02/2024 to 29/02/2024",
                   "Account number: 4400 1200 7788"};
      // A tampered copy changes the account's own balances where it prints
      // them, else the pot's.
      const int64_t opening_off = t.balance_row >= 0 ? t.balance_off : 0;
      if (own)
        p.summary = {{"Opening balance", money(100000 + opening_off)},
                     {"Closing balance", money(115000 + t.closing_off)}};
      const std::vector<std::pair<std::string, std::string>> pot = {
          {"Rewards pot", ""},
          {"Previous balance", money(20000 + (own ? 0 : opening_off))},
          {"New balance", money(35000 + (own ? 0 : t.closing_off))}};
      (box_above ? p.summary : p.after).insert((box_above ? p.summary : p.after).end(), pot.begin(), pot.end());
      p.heads = {"Date", "Description", "Money out", "Money in", ""};
      for (size_t i = 0; i < rows.size(); ++i) {
        if (static_cast<int>(i) == t.removed) continue;
        const int64_t a = (rows[i].cents < 0 ? -rows[i].cents : rows[i].cents) +
                          (static_cast<int>(i) == t.amount_row ? t.amount_off : 0);
        p.lines.push_back({{kRunDateX, rows[i].date},
                           {kRunDescriptionX, rows[i].description},
                           {rows[i].cents < 0 ? kRunOutR : kRunInR, money(a), true}});
      }
      return testing::pages_pdf({p});
    };
  };
  const Want own{{"pair", "not_understood"},
                 Facts{100000, 115000,
                       std::vector<Seen>{{"2024-02-03", "DEPOSIT", 30000},
                                         {"2024-02-10", "WITHDRAWAL", -12000},
                                         {"2024-02-20", "CARD PAYMENT", -3000}}}};
  Cases cases;
  add_tampered(cases, "no balance of its own, the pot's box above the table", statement(false, true), {kNotKept}, 0);
  add_tampered(cases, "no balance of its own, the pot's box below the table", statement(false, false), {kNotKept}, 0);
  add_tampered(cases, "its own balances, the pot's box above the table", statement(true, true), own, 0);
  add_tampered(cases, "its own balances, the pot's box below the table", statement(true, false), own, 0);
  check(cases);
}

// A card's balance is what is owed: kept, its balances are below zero, its
// purchases money out and its credits money in, and the arithmetic holds. A
// bank account's statement is read as before.
TEST_F(StatementVerdicts, ACardsBalanceIsOwed) {
  const std::vector<CardMove> rows = {{"03 May", "TESCO STORES", 12000},
                                      {"07 May", "AMAZON UK", 38000},
                                      {"10 May", "PAYMENT RECEIVED - THANK YOU", -30000},
                                      {"12 May", "RAIL TICKETS", 50000}};
  const std::vector<Seen> owed = {{"2019-05-03", "TESCO STORES", -12000, -62000},
                                  {"2019-05-07", "AMAZON UK", -38000, -100000},
                                  {"2019-05-10", "PAYMENT RECEIVED - THANK YOU", 30000, -70000},
                                  {"2019-05-12", "RAIL TICKETS", -50000, -120000}};
  Cases cases;
  add_tampered(
      cases, "card without a running balance", [&](const Tamper& t) { return card_pdf(50000, rows, t, false); },
      {{"pair"}, Facts{-50000, -120000, owed}}, 1);
  add_tampered(
      cases, "card with a running balance", [&](const Tamper& t) { return card_pdf(50000, rows, t, true); },
      {{"proven"}, Facts{-50000, -120000, owed}}, 1);
  add_tampered(
      cases, "bank account",
      [](const Tamper& t) {
        return testing::pages_pdf(
            {march_page(100000, {{"02/03", "Coffee Shop", -450}, {"03/03", "Salary March", 250000}}, t, {},
                        {"31/03", "Balance carried forward"})});
      },
      {{"proven"},
       Facts{100000, 349550,
             std::vector<Seen>{{"2024-03-02", "Coffee Shop", -450, 99550},
                               {"2024-03-03", "Salary March", 250000, 349550}}}},
      1);
  // A bank account that marks its money in "CR": still money in.
  const std::vector<testing::PlainRowPrinted> marked = {
      {"03/02", "DEPOSIT", 6000, "CR"}, {"10/02", "WITHDRAWAL", -3000}, {"20/02", "DEPOSIT", 9000}};
  cases.push_back({"bank account marking its money in CR",
                   testing::plain_columns_pdf("500.00", "620.00", marked, "150.00", "30.00"),
                   {{"pair"},
                    Facts{50000, 62000,
                          std::vector<Seen>{{"2024-02-03", "DEPOSIT", 6000, 56000},
                                            {"2024-02-10", "WITHDRAWAL", -3000, 53000},
                                            {"2024-02-20", "DEPOSIT", 9000, 62000}}}}});
  check(cases);
}

// Genuine layouts the reader may fail to read: each is kept with its own
// figures or not understood, never said not to add up; their tampered copies
// are not kept.
TEST_F(StatementVerdicts, AGenuineLayoutIsNeverSaidToDisagree) {
  Cases cases;
  const Facts german{-15000, -41208,
                     std::vector<Seen>{{"2024-03-04", "MIETE", -85000, -100000},
                                       {"2024-03-08", "GEHALT", 120000, 20000},
                                       {"2024-03-15", "STROM", -11208, 8792},
                                       {"2024-03-20", "KARTENZAHLUNG", -50000, -41208}}};
  add_tampered(
      cases, "\"Neuer Saldo\" in the balance column", [](const Tamper& t) { return neuer_saldo_pdf(t, kRunBalanceR); },
      {kNeverDisagrees, german}, 2);
  add_tampered(
      cases, "\"Neuer Saldo\" in the money-out column", [](const Tamper& t) { return neuer_saldo_pdf(t, kRunOutR); },
      {kNeverDisagrees, german}, 2);
  add_tampered(cases, "amounts without a leading zero", bare_cents_pdf,
               {kNeverDisagrees, Facts{200000, 349875,
                                       std::vector<Seen>{{"2024-03-02", "PARKING", -50, 199950},
                                                         {"2024-03-05", "SALARY", 150000, 349950},
                                                         {"2024-03-09", "BUS FARE", -75, 349875}}}},
               0);
  add_tampered(cases, "cents wrapped onto the next line", wrapped_cents_pdf,
               {kNeverDisagrees, Facts{12000000, 32154950,
                                       std::vector<Seen>{{"2024-03-05", "SALARY CREDIT", 25000000, 37000000},
                                                         {"2024-03-10", "RENT", -4500000, 32500000},
                                                         {"2024-03-18", "GROCERIES", -345050, 32154950}}}},
               1);
  cases.push_back({"cents wrapped onto the next line, the wrapped amount changed",
                   wrapped_cents_pdf(Tamper{.amount_row = 0, .amount_off = 100000}),
                   {kNotKept}});
  // Cut from its first line or after it, the table reads as the same rows.
  const Facts cut_rows{100000, 253320,
                       std::vector<Seen>{{"2024-03-04", "", -450, 99550},
                                         {"2024-03-08", "", 250000, 349550},
                                         {"2024-03-12", "", -6230, 343320},
                                         {"2024-03-20", "", -90000, 253320}}};
  add_tampered(
      cases, "a table cut into one-line pieces", [](const Tamper& t) { return cut_into_pieces_pdf(t); },
      {kNeverDisagrees, cut_rows}, 2);
  add_tampered(
      cases, "a table cut into one-line pieces from its first line",
      [](const Tamper& t) { return cut_into_pieces_pdf(t, true); }, {kNeverDisagrees, cut_rows}, 2);
  for (const std::string marker : {" +", " CR", "CR"})
    add_tampered(
        cases, "a \"" + marker + "\" after the summary's balances",
        [marker](const Tamper& t) { return summary_marker_pdf(marker, t); },
        {kNeverDisagrees, Facts{50000, 62000,
                                std::vector<Seen>{{"2024-02-03", "DEPOSIT", 6000},
                                                  {"2024-02-10", "WITHDRAWAL", -3000},
                                                  {"2024-02-20", "DEPOSIT", 9000}}}},
        1);
  add_tampered(cases, "no balance column, a row with money out and in", exchange_row_pdf,
               {kNeverDisagrees, Facts{50000, 65000, std::nullopt}}, 3);
  add_tampered(
      cases, "two accounts that each add up", [](const Tamper& t) { return two_accounts(t); }, {{"not_understood"}}, 0);
  // The savings account's brought-forward line is no closing of the rows
  // above it: it starts other rows, and is never said to disagree with them.
  add_tampered(
      cases, "two accounts that each add up, in one table", [](const Tamper& t) { return two_accounts(t, true); },
      {{"not_understood"}}, 0);
  for (const bool available : {false, true})
    add_tampered(
        cases,
        std::string("a summary of its opening and closing") + (available ? " and its closing available balance" : "") +
            " over a running balance",
        [available](const Tamper& t) { return summary_over_running_pdf(t, available); },
        {{"proven"}, Facts{100000, 245490, std::nullopt}}, 1);
  add_tampered(cases, "no balance column, a row outside the table", row_outside_the_table_pdf, {kNeverDisagrees}, 1);
  add_tampered(cases, "a figure under the balance column outside the table", balance_outside_pdf, {{"not_understood"}},
               1);
  Kinds savings = kNeverDisagrees;
  savings.insert("no_table");
  cases.push_back(
      {"savings with no transactions", savings_pdf(Tamper{}), {savings, Facts{500000, 500000, std::vector<Seen>{}}}});
  cases.push_back(
      {"savings with no transactions, the closing changed", savings_pdf(Tamper{.closing_off = 1000}), {kNotKept}});
  cases.push_back({"savings with no transactions, the opening changed",
                   savings_pdf(Tamper{.balance_row = 0, .balance_off = 1000}),
                   {kNotKept}});
  check(cases);
}

// Balance labels in languages whose month names the reader knows: kept
// between the figures they name; their tampered copies are not kept.
TEST_F(StatementVerdicts, BalanceLabelsInOtherLanguages) {
  struct Language {
    std::string name;
    std::string period;
    std::string account;
    std::string opening;
    std::string closing;
    std::vector<std::string> heads;
    char date_separator;
    testing::MoneyFormat money;
  };
  auto comma = [](int64_t c) { return grouped_money(c, '.', ','); };
  const std::vector<Language> languages = {
      {"German",
       "Kontoauszug 01.03.2024 - 31.03.2024",
       "Kontonummer 1234 5678",
       "Alter Saldo",
       "Neuer Saldo",
       {"Datum", "Buchungstext", "Soll", "Haben", ""},
       '.',
       comma},
      {"Spanish",
       "Extracto del 01/03/2024 al 31/03/2024",
       "Cuenta 1234 5678",
       "Saldo anterior",
       "Saldo actual",
       {"Fecha", "Concepto", "Cargos", "Abonos", ""},
       '/',
       comma},
      {"French",
       "Relev\xe9 du 01/03/2024 au 31/03/2024",
       "Compte 1234 5678",
       "Solde pr\xe9"
       "c\xe9"
       "dent",
       "Nouveau solde",
       {"Date", "Libell\xe9",
        "D\xe9"
        "bit",
        "Cr\xe9"
        "dit",
        ""},
       '/',
       comma},
      {"Malay",
       "Penyata 01/03/2024 hingga 31/03/2024",
       "Nombor akaun 1234 5678",
       "Baki awal",
       "Baki akhir",
       {"Tarikh", "Butiran", "Debit", "Kredit", ""},
       '/',
       money},
      {"English, brought and carried forward",
       "Statement period 01/03/2024 to 31/03/2024",
       "Account number 1234 5678",
       "Brought forward",
       "Carried forward",
       {"Date", "Description", "Money out", "Money in", ""},
       '/',
       money},
      {"English, old and new balance",
       "Statement period 01/03/2024 to 31/03/2024",
       "Account number 1234 5678",
       "Old balance",
       "New balance",
       {"Date", "Description", "Money out", "Money in", ""},
       '/',
       money},
  };
  Cases cases;
  for (const auto& l : languages) {
    auto day = [&](const char* d) { return std::string(d) + l.date_separator + "03" + l.date_separator + "2024"; };
    const std::vector<Move> rows = {
        {day("04"), "TRANSFER 1001", 6000}, {day("11"), "CARD 2002", -3000}, {day("20"), "TRANSFER 3003", 9000}};
    add_tampered(
        cases, l.name,
        [&, rows](const Tamper& t) {
          PageLayout p;
          p.heading = {l.period, l.account};
          p.summary = {{l.opening, l.money(50000 + (t.balance_row >= 0 ? t.balance_off : 0))},
                       {l.closing, l.money(62000 + t.closing_off)}};
          p.heads = l.heads;
          for (size_t i = 0; i < rows.size(); ++i) {
            if (static_cast<int>(i) == t.removed) continue;
            const int64_t a = (rows[i].cents < 0 ? -rows[i].cents : rows[i].cents) +
                              (static_cast<int>(i) == t.amount_row ? t.amount_off : 0);
            p.lines.push_back({{kRunDateX, rows[i].date},
                               {kRunDescriptionX, rows[i].description},
                               {rows[i].cents < 0 ? kRunOutR : kRunInR, l.money(a), true}});
          }
          return testing::pages_pdf({p});
        },
        {{"pair"},
         Facts{50000, 62000,
               std::vector<Seen>{{"2024-03-04", "TRANSFER 1001", 6000, 56000},
                                 {"2024-03-11", "CARD 2002", -3000, 53000},
                                 {"2024-03-20", "TRANSFER 3003", 9000, 62000}}}},
        1);
  }
  check(cases);
}

// ---------------------------------------------------------------------------
// Through the documents layer: each way a verdict is made, filed from a real
// PDF into a real database, and the sentence its page and the review list
// give it.

// What the page says of a document, from what its detail and the list carry:
// the page says "did not add up" only of a statement whose reading says its
// figures disagree; any other statement held back could not be read.
enum class Say { Kept, Waiting, DidNotAddUp, NotUnderstood, NoTable, Scan, Unreadable };

const char* say_text(Say s) {
  switch (s) {
    case Say::Kept:
      return "kept";
    case Say::Waiting:
      return "waiting to be confirmed";
    case Say::DidNotAddUp:
      return "did not add up";
    case Say::NotUnderstood:
      return "could not be read";
    case Say::NoTable:
      return "no table";
    case Say::Scan:
      return "a scan";
    case Say::Unreadable:
      return "not a PDF";
  }
  return "";
}

// What the activity log says of a document's reading, in the same words: it
// cannot be edited afterwards, so a row that says "did not reconcile" of a
// statement that was never read stays untrue for good.
Say log_says(std::string_view detail) {
  if (detail.starts_with("read a bank statement: closing balance ")) return Say::Kept;
  if (detail.ends_with(", waiting to be checked") || detail.ends_with(" checked day by day, waiting to be confirmed"))
    return Say::Waiting;
  if (detail == "read a bank statement, but its figures did not reconcile") return Say::DidNotAddUp;
  if (detail == "read a bank statement, but found no table of transactions in it") return Say::NoTable;
  if (detail == "added without reading: no text layer") return Say::Scan;
  if (detail == "added without reading: not a readable PDF") return Say::Unreadable;
  return Say::NotUnderstood;
}

Say page_says(const nlohmann::json& d) {
  if (d["verified"] == true) return Say::Kept;
  if (d["review"] == "unchecked") return Say::Waiting;
  const nlohmann::json& reading = d["reading"];
  if (reading == "figures_disagree") return Say::DidNotAddUp;
  if (reading == "no_table") return Say::NoTable;
  if (reading == "scan") return Say::Scan;
  if (reading == "unreadable") return Say::Unreadable;
  return Say::NotUnderstood;
}

// Cards whose rows lead only between figures the statement also prints as
// its totals, or to figures it does not say which is which of.
const std::vector<CardMove> kPaidInFull = {{"02 May", "PAYMENT RECEIVED - THANK YOU", -50000},
                                           {"04 May", "HOTEL LISBON", 70000},
                                           {"09 May", "AIRLINE", 50000}};

// One column of bare amounts between figures labelled in words the reader
// does not know, beside sub-totals of the same size.
PdfBuilder unsigned_amounts_pdf() {
  PageLayout p;
  p.heading = {"Extracto 01/03/2024 - 31/03/2024", "Cuenta: 6600 4400 2211"};
  p.summary = {
      {"Saldo inicial", "2,000.00"}, {"Ingresos", "450.00"}, {"Reintegros", "-60.00"}, {"Saldo final", "2,390.00"}};
  p.heads = {"Fecha", "Concepto", "", "", "Importe"};
  p.lines = {{{kRunDateX, "01/03"}, {kRunDescriptionX, "INGRESO"}, {kRunBalanceR, "150.00", true}},
             {{kRunDateX, "10/03"}, {kRunDescriptionX, "INGRESO"}, {kRunBalanceR, "300.00", true}},
             {{kRunDateX, "05/03"}, {kRunDescriptionX, "REINTEGRO CAJERO"}, {kRunBalanceR, "60.00", true}}};
  return testing::pages_pdf({p});
}

// Money out and money in without a balance, a second page whose one row
// prints both.
PdfBuilder table_not_read_pdf() {
  const std::vector<testing::PlainRowPrinted> first = {{"03/02", "DEPOSIT", 6000}, {"10/02", "WITHDRAWAL", -3000}};
  PdfBuilder b = testing::plain_columns_pdf("500.00", "530.00", first, "60.00", "30.00");
  b.page().text(kRunDateX, 800, "Date").text(kRunDescriptionX, 800, "Description");
  b.text(335, 800, "Money out").text(415, 800, "Money in");
  b.text(kRunDateX, 786, "15/02").text(kRunDescriptionX, 786, "CURRENCY EXCHANGE");
  b.right_text(kRunOutR, 786, "10.00").right_text(kRunInR, 786, "10.00");
  return b;
}

// Three money columns and no balance.
PdfBuilder three_money_columns_pdf() {
  PageLayout p;
  p.heading = {"Statement period 01/02/2024 to 29/02/2024", "Account number: 4400 1200 7788"};
  p.summary = {{"Opening balance", "500.00"}, {"Closing balance", "560.00"}};
  p.heads = {"Date", "Description", "Card", "Cash", "Transfers"};
  p.lines = {{{kRunDateX, "03/02"}, {kRunDescriptionX, "GROCER"}, {kRunOutR, "10.00", true}},
             {{kRunDateX, "05/02"}, {kRunDescriptionX, "ATM"}, {kRunInR, "20.00", true}},
             {{kRunDateX, "09/02"}, {kRunDescriptionX, "FROM SAVINGS"}, {kRunBalanceR, "90.00", true}}};
  return testing::pages_pdf({p});
}

// One column of bare amounts beside a running balance that rises and falls
// with them: each row proves, but the column holds money both ways.
PdfBuilder one_amount_column_pdf() {
  PageLayout p;
  p.heading = kMarchHeading;
  p.heads = {"Date", "Description", "", "Amount", "Balance"};
  p.lines = {
      {{kRunDateX, "01/03"}, {kRunDescriptionX, "Balance brought forward"}, {kRunBalanceR, "1,000.00", true}},
      {{kRunDateX, "04/03"}, {kRunDescriptionX, "GROCER"}, {kRunInR, "45.10", true}, {kRunBalanceR, "954.90", true}},
      {{kRunDateX, "09/03"},
       {kRunDescriptionX, "SALARY"},
       {kRunInR, "1,500.00", true},
       {kRunBalanceR, "2,454.90", true}}};
  return testing::pages_pdf({p});
}

// A running balance whose first row has no balance before it to be checked
// against: no brought-forward line, no opening printed.
PdfBuilder no_opening_pdf() {
  PageLayout p = march_page(100000, {{"02/03", "GROCER", -4510}, {"09/03", "SALARY", 150000}}, {});
  p.lines.erase(p.lines.begin());
  return testing::pages_pdf({p});
}

// Money in and out of fifteen-digit amounts, whose sums leave the range of
// cents the reader counts in; the columns stand wide apart for the figures'
// width.
PdfBuilder too_large_pdf() {
  constexpr int64_t kHuge = 99999999999999999;  // 999999999999999.99
  constexpr float kOut = 300, kIn = 420, kBalance = 560;
  std::vector<PrintedLine> lines = {
      {{kRunDateX, "01/03"}, {kRunDescriptionX, "Balance brought forward"}, {kBalance, "0.00", true}}};
  for (int i = 0; i < 100; ++i) {
    lines.push_back({{kRunDateX, "05/03"},
                     {kRunDescriptionX, "TRANSFER IN"},
                     {kIn, testing::pdf_money(kHuge), true},
                     {kBalance, testing::pdf_money(kHuge), true}});
    lines.push_back({{kRunDateX, "06/03"},
                     {kRunDescriptionX, "TRANSFER OUT"},
                     {kOut, testing::pdf_money(kHuge), true},
                     {kBalance, "0.00", true}});
  }
  std::vector<PageLayout> pages;
  for (size_t at = 0; at < lines.size(); at += 45) {
    PageLayout p;
    if (at == 0) p.heading = kMarchHeading;
    p.lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(at),
                   lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), at + 45)));
    pages.push_back(std::move(p));
  }
  return testing::pages_pdf(pages);
}

// A line printing money in and a fee out beside one balance that both move.
PdfBuilder two_amounts_on_a_line_pdf() {
  PageLayout p = march_page(100000, {{"02/03", "GROCER", -4510}, {"09/03", "SALARY LESS FEE", 150000}}, {});
  p.lines[2].push_back({kRunOutR, "2.50", true});
  p.lines[2][3].text = money(100000 - 4510 + 150000 - 250);
  return testing::pages_pdf({p});
}

PdfBuilder letter_pdf() {
  PdfBuilder b;
  b.page().text(50, 800, "Dear customer,").text(50, 780, "Your new card is on its way and will arrive within a week.");
  return b;
}

class StatementSentences : public testing::DocumentsTest {};

TEST_F(StatementSentences, OnlyALocatedDisagreementIsSaidNotToAddUp) {
  struct Road {
    std::string name;
    std::optional<PdfBuilder> pdf;
    std::set<Say> says;
    std::string bytes = {};  // the file, when it is no PDF
  };
  const std::set<Say> read_or_not = {Say::Kept, Say::Waiting, Say::NotUnderstood};
  const std::vector<testing::PlainRowPrinted> plain = {
      {"03/02", "DEPOSIT", 6000}, {"10/02", "WITHDRAWAL", -3000}, {"20/02", "DEPOSIT", 9000}};
  const std::vector<Move> march = {{"02/03", "Coffee Shop", -450},
                                   {"03/03", "Salary March", 250000},
                                   {"09/03", "Grocer", -6230},
                                   {"20/03", "Rent", -90000}};
  const std::vector<CardMove> contradicted = {
      {"03 May", "FURNITURE STORE", 41230}, {"06 May", "GARAGE", 36729}, {"11 May", "PAYMENT RECEIVED", -10000}};
  std::vector<Road> roads;
  roads.push_back({"proven row by row", testing::pages_pdf({march_page(100000, march, {})}), {Say::Kept}});
  roads.push_back({"adding up to a pair",
                   testing::plain_columns_pdf("500.00", "620.00", plain, "150.00", "30.00"),
                   {Say::Waiting}});
  roads.push_back({"adding up day by day", testing::typed_day_pdf(), {Say::Waiting}});
  roads.push_back({"an amount that does not lead to its balance",
                   testing::pages_pdf({march_page(100000, march, Tamper{.amount_row = 1, .amount_off = 1000})}),
                   {Say::DidNotAddUp}});
  roads.push_back({"a balance that does not follow",
                   testing::pages_pdf({march_page(100000, march, Tamper{.balance_row = 1, .balance_off = 100})}),
                   {Say::DidNotAddUp}});
  roads.push_back({"a closing line that does not follow",
                   testing::pages_pdf({march_page(100000, march, Tamper{.closing_off = 500}, {},
                                                  {"31/03", "Balance carried forward"})}),
                   {Say::DidNotAddUp}});
  // The days no longer add up, but no one day is found to be the fault: it
  // is held as not read, never with a figure named wrongly.
  roads.push_back({"a day's balance that does not follow",
                   testing::typed_day_pdf(Tamper{.balance_row = 2, .balance_off = 100}),
                   {Say::DidNotAddUp, Say::NotUnderstood}});
  roads.push_back({"a line with two amounts that net to its balance", two_amounts_on_a_line_pdf(), read_or_not});
  roads.push_back({"rows that reach no printed pair",
                   testing::plain_columns_pdf("500.00", "630.00", plain, "", ""),
                   {Say::DidNotAddUp}});
  roads.push_back({"two closing figures that disagree",
                   card_pdf(100000, contradicted, {}, false, {{"Transaction Balance", 0}, {"New Balance", 1000}}),
                   {Say::DidNotAddUp}});
  roads.push_back({"a pair only of its totals",
                   testing::card_summary_pdf({{"Payments", "500.00"}, {"Purchases", "1,200.00"}},
                                             {{"02 May", "PAYMENT RECEIVED - THANK YOU", "500.00 CR"},
                                              {"04 May", "HOTEL LISBON", "700.00"},
                                              {"09 May", "AIRLINE", "500.00"}}),
                   {Say::NotUnderstood}});
  roads.push_back({"a pair read either way",
                   testing::card_summary_pdf({{"Statement", "1,250.00"}, {"From", "400.00"}, {"To", "1,250.00"}},
                                             {{"03 May", "FURNITURE STORE", "900.00"},
                                              {"06 May", "GARAGE", "250.00"},
                                              {"11 May", "PAYMENT RECEIVED", "300.00CR"}}),
                   {Say::NotUnderstood}});
  roads.push_back({"amounts printed without signs", unsigned_amounts_pdf(), {Say::NotUnderstood}});
  roads.push_back({"a table that cannot be read into rows", table_not_read_pdf(), {Say::NotUnderstood}});
  roads.push_back({"more than two money columns", three_money_columns_pdf(), {Say::NotUnderstood}});
  roads.push_back({"two accounts that each add up", two_accounts({}), {Say::NotUnderstood}});
  roads.push_back({"two statements in one file", two_statements({}), {Say::NotUnderstood}});
  roads.push_back({"one amount column holding money both ways", one_amount_column_pdf(), read_or_not});
  roads.push_back({"a card's running balance owed",
                   card_pdf(50000,
                            {{"03 May", "TESCO STORES", 12000},
                             {"10 May", "PAYMENT RECEIVED", -30000},
                             {"12 May", "RAIL TICKETS", 50000}},
                            {}, true),
                   read_or_not});
  roads.push_back({"a transaction before any balance", no_opening_pdf(), {Say::NotUnderstood}});
  roads.push_back({"a figure under the balance column outside the table", balance_outside_pdf(), {Say::NotUnderstood}});
  roads.push_back({"sums too large to count", too_large_pdf(), {Say::NotUnderstood}});
  roads.push_back(
      {"a closing line in unknown words in the money-out column", neuer_saldo_pdf({}, kRunOutR), read_or_not});
  roads.push_back({"amounts without a leading zero", bare_cents_pdf({}), read_or_not});
  roads.push_back({"cents wrapped onto the next line", wrapped_cents_pdf({}), read_or_not});
  roads.push_back({"no balance column, a row with money out and in", exchange_row_pdf({}), read_or_not});
  roads.push_back({"a savings account with no transactions",
                   savings_pdf({}),
                   {Say::Kept, Say::Waiting, Say::NotUnderstood, Say::NoTable}});
  roads.push_back({"a card's currency note reading 0.00",
                   card_pdf(25000,
                            {{"03 May", "GROCER", 8410},
                             {"07 May", "HOTEL NEW YORK", 16520, currency_note("0.00", kRunBalanceR)},
                             {"12 May", "PAYMENT RECEIVED", -20000}},
                            {}, false),
                   {Say::Waiting, Say::NotUnderstood}});
  roads.push_back({"no table", letter_pdf(), {Say::NoTable}});
  PdfBuilder scan;
  scan.page().image();
  roads.push_back({"a scan", std::move(scan), {Say::Scan}});
  roads.push_back({"not a PDF", std::nullopt, {Say::Unreadable}, "%PDF-1.4\nthis is no PDF at all\n"});

  // Each file is filed under bank statements before it is read, as a person
  // who put it there would have it.
  const fs::path folder = library() / "statements";
  fs::create_directories(folder);
  std::vector<std::string> paths;
  for (size_t i = 0; i < roads.size(); ++i) {
    const std::string relative = "statements/" + std::to_string(i) + ".pdf";
    if (roads[i].pdf)
      roads[i].pdf->write(library() / relative);
    else
      testing::write_file(library() / relative, roads[i].bytes);
    add_document({.id = "d" + std::to_string(i), .path = relative, .verified = 0});
    paths.push_back(relative);
  }
  run_ok("queue_add", {{"paths", paths}});
  reader->TEST_wait_stopped();

  const nlohmann::json list = run_ok("documents_list");
  for (size_t i = 0; i < roads.size(); ++i) {
    const nlohmann::json detail = run_ok("documents_detail", {{"relative", paths[i]}});
    if (detail.is_null()) continue;
    const Say said = page_says(detail);
    std::string reasons;
    if (detail["checks"].is_string()) {
      const auto checks = nlohmann::json::parse(detail["checks"].get<std::string>(), nullptr, false);
      if (checks.is_object() && checks.contains("document")) reasons = checks["document"].dump();
    }
    RecordProperty("sentence: " + roads[i].name, std::string(say_text(said)) + " " + reasons);
    EXPECT_TRUE(roads[i].says.contains(said))
        << roads[i].name << ": the page says " << say_text(said) << "\n  " << reasons;
    // The review list says what the page says.
    bool listed = false;
    for (const auto& row : list)
      if (row["path"] == paths[i]) {
        listed = true;
        EXPECT_EQ(say_text(page_says(row)), std::string(say_text(said))) << roads[i].name << " in the list";
      }
    EXPECT_TRUE(listed) << roads[i].name;
    // And so does the activity log.
    const auto logged =
        text("SELECT detail FROM action_log WHERE target = ?1 AND action = 'extract' ORDER BY rowid DESC", {paths[i]});
    ASSERT_TRUE(logged.has_value()) << roads[i].name;
    EXPECT_EQ(say_text(log_says(*logged)), std::string(say_text(said))) << roads[i].name << " in the log: " << *logged;
    if (said == Say::NotUnderstood)
      EXPECT_EQ(*logged, "read a bank statement, but could not read its figures") << roads[i].name;
  }
}

}  // namespace
}  // namespace quill
