// Statements made so that a wrong reading of them also adds up: a card's
// phrases on an account's page, a card whose balance rises with its
// purchases, an account overdrawn all month with its balances printed bare,
// a summary whose total of money out is the figure the first row would lead
// from read the wrong way. Each family is drawn in two languages beside its
// controls (the same layout where the page settles the fact), as printed
// and in tampered copies. A case is kept with exactly its facts or refused,
// never kept otherwise; a control is kept right; no tampered copy is kept.
// The families' table is printed as the test runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "banking/check.h"
#include "banking/verdict.h"
#include "layout_generator.h"
#include "made_statements.h"
#include "support/verdicts.h"

namespace quill {
namespace {

using testing::ExpectedFacts;
using testing::ExpectedRow;
using testing::GeneratedRow;
using testing::PdfBuilder;

// The words one statement prints beyond the generator's own, in its
// language.
struct Words {
  std::string amount, card_number_line, card_advert, credit_limit, minimum_payment, overdraft_limit, loan_due,
      total_out;
};

const Words& words_of(const std::string& language) {
  static const Words en{"Amount",
                        "Debit card number 4929 1234 5678 9012",
                        "Ask us about a credit card with no fee in its first year.",
                        "Credit limit",
                        "Minimum payment",
                        "Overdraft credit limit",
                        "Loan payment due",
                        "Total paid out"};
  static const Words de{"Betrag",
                        "Karteninhaber Max Muster, Karte 4929 1234 5678 9012",
                        "Fragen Sie nach unserer Kreditkarte ohne Jahresgeb\xfchr.",
                        "Kreditkarte Kreditrahmen",
                        "Mindestbetrag",
                        "Dispo Kreditkarte Rahmen",
                        "Darlehen Mindestbetrag",
                        "Summe Soll"};
  return language == "de" ? de : en;
}

// How one statement is drawn. Its transactions are `rows` (positive money
// in), from `opening`; the figures it prints are those facts as the layout
// prints them.
struct Sheet {
  std::string language = "en";
  std::vector<GeneratedRow> rows = testing::generated_rows();
  int64_t opening = testing::kGeneratedOpening;
  bool running = true;             // a balance beside each row
  bool signed_column = false;      // one amount column, signed, instead of money out and money in
  bool bare = false;               // balances printed without a sign
  bool owed = false;               // balances and amounts printed as what is owed: each the fact's negative
  bool summary = true;             // an opening and a closing labelled above the table
  bool card_summary = false;       // the summary labels a credit limit and a minimum payment
  std::vector<std::string> notes;  // lines printed above the table
  std::vector<std::pair<std::string, int64_t>> more_figures;  // labelled figures above the table
  bool brought_forward = false;                               // the table opens on a balance brought forward
  // A column of foreign amounts before the money columns, under this
  // heading, printing 1.00 beside the third row: a figure that is no
  // transaction of the account.
  std::string foreign_column;
  std::string amount_heading;  // over the signed column, where not the language's own word
  bool rate_note = false;      // a foreign amount and its rate noted under the second row
  // The money columns' headings printed a line above the others, over the
  // words "Amount" / "Betrag" on the line of the other headings.
  bool two_line_headings = false;
  bool markers = false;         // the signed column marks each amount DR or CR instead of a sign
  bool summary_marked = false;  // the summary marks a balance below zero "Dr", the rows' balances bare
};

struct Change {
  int amount_row = -1, balance_row = -1, removed = -1;
  bool closing = false;
};

ExpectedFacts facts_of(const Sheet& s) {
  ExpectedFacts f;
  f.opening = s.opening;
  int64_t b = s.opening;
  for (const auto& r : s.rows) {
    char d[16];
    std::snprintf(d, sizeof d, "2024-03-%02d", r.day);
    f.rows.push_back({d, r.cents < 0 ? -r.cents : r.cents, r.cents > 0});
    b += r.cents;
  }
  f.closing = b;
  return f;
}

PdfBuilder draw(const Sheet& s, const Change& change = {}) {
  const Words& w = words_of(s.language);
  const testing::LanguageWords& lw = testing::words_of_language(s.language);
  auto money = [&](int64_t c) { return testing::generated_money(c, s.language); };
  auto printed_balance = [&](int64_t fact) {
    const int64_t v = s.owed ? -fact : fact;
    return money(s.bare && v < 0 ? -v : v);
  };
  auto summary_balance = [&](int64_t fact) {
    return s.summary_marked && fact < 0 ? money(-fact) + " Dr" : printed_balance(fact);
  };
  PdfBuilder b;
  b.page().text(50, 800, lw.title);
  b.text(50, 786,
         lw.period_from + " " + testing::plain_date({.day = 1}) + " " + lw.period_to + " " +
             testing::plain_date({.day = 31}));
  float y = 766;
  const ExpectedFacts f = facts_of(s);
  const int64_t closing = f.closing + (change.closing ? (s.owed ? -100 : 100) : 0);
  if (s.summary) {
    b.text(50, y, s.owed ? lw.previous : lw.opening).right_text(300, y, summary_balance(s.opening));
    b.text(50, y - 14, s.owed ? lw.new_balance : lw.closing).right_text(300, y - 14, summary_balance(closing));
    y -= 28;
  }
  if (s.card_summary) {
    b.text(50, y, w.credit_limit).right_text(300, y, money(500000));
    b.text(50, y - 14, w.minimum_payment).right_text(300, y - 14, money(2500));
    y -= 28;
  }
  for (const auto& [label, cents] : s.more_figures) {
    b.text(50, y, label).right_text(300, y, money(cents));
    y -= 14;
  }
  for (const auto& note : s.notes) {
    b.text(50, y, note);
    y -= 14;
  }
  y -= 10;
  const float foreign_r = 310, out_r = 380, in_r = 450, bal_r = 530;
  b.text(50, y, lw.date).text(110, y, lw.description);
  if (s.signed_column) {
    b.right_text(in_r, y, s.amount_heading.empty() ? w.amount : s.amount_heading);
  } else if (s.two_line_headings) {
    b.right_text(out_r, y + 11, lw.out).right_text(in_r, y + 11, lw.in);
    b.right_text(out_r, y, w.amount).right_text(in_r, y, w.amount);
  } else {
    b.right_text(out_r, y, lw.out).right_text(in_r, y, lw.in);
  }
  if (s.running) b.right_text(bal_r, y, lw.balance);
  if (!s.foreign_column.empty()) b.right_text(foreign_r, y, s.foreign_column);
  y -= 16;
  if (s.brought_forward) {
    b.text(50, y, testing::plain_date({.day = 1})).text(110, y, "Balance brought forward");
    b.right_text(bal_r, y, printed_balance(s.opening));
    y -= 14;
  }
  int64_t balance = s.opening;
  for (size_t i = 0; i < s.rows.size(); ++i) {
    const GeneratedRow& r = s.rows[i];
    balance += r.cents;
    if (static_cast<int>(i) == change.removed) continue;
    int64_t amount = r.cents < 0 ? -r.cents : r.cents;
    if (static_cast<int>(i) == change.amount_row) amount += 100;
    b.text(50, y, testing::plain_date({.day = r.day})).text(110, y, r.payee);
    if (!s.foreign_column.empty() && i == 2) b.right_text(foreign_r, y, money(100));
    if (s.signed_column) {
      const bool minus = s.owed ? r.cents > 0 : r.cents < 0;
      if (s.markers) {
        b.right_text(in_r, y, money(amount) + (minus ? " DR" : " CR"));
      } else {
        b.right_text(in_r, y, (minus ? "-" : "") + money(amount));
      }
    } else {
      b.right_text(r.cents < 0 ? out_r : in_r, y, money(amount));
    }
    if (s.running) {
      int64_t shown = balance;
      if (static_cast<int>(i) == change.balance_row) shown += s.owed ? -100 : 100;
      if (i + 1 == s.rows.size() && change.closing && !s.summary) shown = closing;
      b.right_text(bal_r, y, printed_balance(shown));
    }
    y -= 14;
    if (s.rate_note && i == 1) {
      b.text(110, y, "USD " + money(1520) + " @ 1.27");
      y -= 14;
    }
  }
  return b;
}

// Whether a kept reading holds exactly the facts: "" where it does.
std::string differs(const StatementReading& r, const ExpectedFacts& want) {
  if (r.opening_balance != want.opening || r.closing_balance != want.closing)
    return "balances " + std::to_string(r.opening_balance) + " to " + std::to_string(r.closing_balance) + ", not " +
           std::to_string(want.opening) + " to " + std::to_string(want.closing);
  std::vector<ExpectedRow> got;
  for (const auto& row : r.rows)
    got.push_back({row.occurred_on.value_or("none"), row.amount, row.direction == Direction::In});
  auto wanted = want.rows;
  auto key = [](const ExpectedRow& a, const ExpectedRow& b) {
    return std::tie(a.date, a.amount, a.in) < std::tie(b.date, b.amount, b.in);
  };
  std::sort(got.begin(), got.end(), key);
  std::sort(wanted.begin(), wanted.end(), key);
  return got == wanted ? "" : "other rows";
}

// The transactions of an account overdrawn all month: it never reaches zero.
std::vector<GeneratedRow> overdrawn_rows() {
  return {{4, "GROCER MARKET", -4510}, {9, "SALARY ACME LTD", 21500}, {13, "ELECTRIC COMPANY", -8834},
          {21, "BOOK SHOP", -2299},    {21, "INTEREST", -137},        {27, "RENT TRANSFER", -9500}};
}

// A sheet in `language` of `rows` from `opening`, as plainly laid out.
Sheet sheet_of(const std::string& language, std::vector<GeneratedRow> rows, int64_t opening) {
  Sheet s;
  s.language = language;
  s.rows = std::move(rows);
  s.opening = opening;
  return s;
}

struct Case {
  std::string family, name;
  Sheet sheet;
  bool control = false;  // the page settles the fact: it must be kept right
};

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const std::string language : {"en", "de"}) {
    const Words& w = words_of(language);
    const std::string in = " (" + language + ")";
    // Card or account: an account that prints a card's phrases.
    {
      Sheet s;
      s.language = language;
      s.running = false;
      s.notes = {w.card_number_line, w.card_advert};
      out.push_back({"card or account", "card phrases on an account" + in, s});
      s.notes.clear();
      s.more_figures = {{w.overdraft_limit, 100000}, {w.loan_due, 25000}};
      out.push_back({"card or account", "an overdraft's limit and a loan's payment" + in, s});
      s.signed_column = true;
      out.push_back({"card or account", "the same with signed amounts" + in, s});
      s.more_figures.clear();
      out.push_back({"card or account", "control: signed amounts, no card words" + in, s, true});
      s.signed_column = false;
      out.push_back({"card or account", "control: no card words" + in, s, true});
      // An arranged limit labelled as a card's is ground to ask, and the
      // rows' own markers answer: DR went out.
      Sheet marked = s;
      marked.running = marked.signed_column = true;
      marked.markers = true;
      marked.more_figures = {{w.credit_limit, 100000}};
      out.push_back({"card or account", "control: a credit limit, amounts marked DR and CR" + in, marked, true});
      marked.running = false;
      out.push_back({"card or account", "control: the same, no running balance" + in, marked, true});
    }
    // Card or account: a card whose balance rises with its purchases.
    {
      Sheet s = sheet_of(language, testing::generated_card_rows(), -124050);
      s.owed = s.signed_column = s.card_summary = true;
      out.push_back({"card or account", "card, running balance, payment printed below zero" + in, s, true});
      s.running = false;
      out.push_back({"card or account", "card, no running balance, payment below zero" + in, s, true});
      s.signed_column = false;
      s.running = true;
      out.push_back({"card or account", "card, columns headed, running balance" + in, s, true});
    }
    // Bare balances: an account overdrawn all month, printed without signs.
    {
      Sheet s = sheet_of(language, overdrawn_rows(), -50000);
      s.bare = true;
      out.push_back({"bare balances", "overdrawn all month, headed columns" + in, s, true});
      s.summary = false;
      s.brought_forward = true;
      // A balance brought forward with nothing else naming the opening may
      // open a later page of the statement: kept right, or refused.
      out.push_back({"bare balances", "overdrawn, brought forward in the table" + in, s});
      s.two_line_headings = true;
      out.push_back({"bare balances", "overdrawn, headings over two lines" + in, s});
      s.two_line_headings = false;
      Sheet told = s;
      told.summary = true;
      told.brought_forward = false;
      told.signed_column = true;
      out.push_back({"bare balances", "overdrawn, signed amounts, nothing tells" + in, told});
      told.summary_marked = true;
      out.push_back({"bare balances", "overdrawn, signed amounts, the summary marks Dr" + in, told, true});
      s.bare = false;
      out.push_back({"bare balances", "control: overdrawn, signed balances" + in, s, true});
      Sheet credit;
      credit.language = language;
      credit.bare = true;
      out.push_back({"bare balances", "control: in credit, bare" + in, credit, true});
      Sheet crossing;
      crossing.language = language;
      crossing.rows = {{4, "GROCER MARKET", -4510},
                       {9, "RENT TRANSFER", -95000},
                       {13, "ELECTRIC COMPANY", -8834},
                       {21, "SALARY ACME LTD", 50000},
                       {27, "BOOK SHOP", -2299}};
      crossing.opening = 30000;
      crossing.bare = true;
      out.push_back({"bare balances", "into the overdraft and out of credit" + in, crossing});
    }
    // Two amounts on one line: only a fee under a fee's heading is taken
    // with the amount beside it.
    {
      Sheet s;
      s.language = language;
      s.foreign_column = "USD";
      out.push_back({"amount and fee", "a foreign amount beside a row" + in, s, true});
    }
    // The opening: none printed, and a total of money out that the first row
    // would lead from read the other way.
    {
      Sheet s;
      s.language = language;
      s.summary = false;
      // The first row takes 45.10 out to 1,195.40: read as money in, it
      // would lead from 1,150.30, printed as the total paid out.
      s.more_figures = {{w.total_out, testing::kGeneratedOpening - 4510 - 4510}};
      out.push_back({"opening", "no opening, a total equal to another start" + in, s});
      s.brought_forward = true;
      // Its printed total of money out is not what its rows take out.
      out.push_back({"opening", "brought forward" + in, s});
      // Signed amounts, the first row the only money in: read from the
      // printed total, it would go out like every other.
      Sheet signed_rows;
      signed_rows.language = language;
      signed_rows.signed_column = true;
      signed_rows.summary = false;
      signed_rows.rows = {{4, "SALARY ACME LTD", 215000},
                          {9, "GROCER MARKET", -4510},
                          {13, "ELECTRIC COMPANY", -8834},
                          {21, "BOOK SHOP", -2299}};
      signed_rows.more_figures = {{w.total_out, testing::kGeneratedOpening + 2 * 215000}};
      out.push_back({"opening", "signed, no opening, a total equal to another start" + in, signed_rows});
      signed_rows.brought_forward = true;
      out.push_back({"opening", "signed, brought forward" + in, signed_rows});
    }
  }
  return out;
}

class StatementReadingsBothWays : public testing::MadeStatements {};

TEST_F(StatementReadingsBothWays, EachFamilyIsKeptRightOrRefusedAndNoTamperedCopyIsKept) {
  struct Tally {
    int made = 0, right = 0, refused = 0, tampered = 0, tampered_refused = 0, wrong = 0;
  };
  std::map<std::string, Tally> by_family;
  std::vector<std::string> order;
  for (const Case& c : cases()) {
    if (!by_family.contains(c.family)) order.push_back(c.family);
    Tally& tally = by_family[c.family];
    ++tally.made;
    const std::string name = c.family + ", " + c.name;
    const StatementVerdict v = verdict(draw(c.sheet));
    if (const StatementReading* r = kept_reading(v)) {
      const std::string wrong = differs(*r, facts_of(c.sheet));
      EXPECT_EQ(wrong, "") << name << " was kept wrong";
      (wrong.empty() ? tally.right : tally.wrong) += 1;
    } else {
      ++tally.refused;
      EXPECT_FALSE(c.control) << name << " was not kept: " << testing::verdict_said(v);
    }
    std::vector<std::pair<std::string, Change>> changes = {{"one amount changed", {.amount_row = 2}},
                                                           {"one row removed", {.removed = 1}},
                                                           {"the closing changed", {.closing = true}}};
    if (c.sheet.running) changes.push_back({"one balance changed", {.balance_row = 1}});
    for (const auto& [what, change] : changes) {
      ++tally.tampered;
      const StatementVerdict t = verdict(draw(c.sheet, change));
      EXPECT_FALSE(testing::kept(t)) << name << ", " << what << ", was kept";
      if (!testing::kept(t)) ++tally.tampered_refused;
    }
  }
  std::printf("%-18s %6s %11s %8s %9s %17s %11s\n", "family", "made", "kept right", "refused", "tampered",
              "tampered refused", "kept wrong");
  for (const auto& family : order) {
    const Tally& t = by_family[family];
    std::printf("%-18s %6d %11d %8d %9d %17d %11d\n", family.c_str(), t.made, t.right, t.refused, t.tampered,
                t.tampered_refused, t.wrong);
  }
}

// What a refusal says is what the reading found, and a heading that names
// the currency of its amounts names no way.
TEST_F(StatementReadingsBothWays, ReasonsSayWhatTheReadingFound) {
  for (const std::string language : {"en", "de"}) {
    // Money in and out of one sum: opening and closing are the one figure.
    Sheet still;
    still.language = language;
    still.running = false;
    still.rows = {{4, "GROCER MARKET", -4510},
                  {9, "REFUND GROCER", 4510},
                  {13, "CASH MACHINE", -10000},
                  {21, "TRANSFER FROM SAVINGS", 10000}};
    const StatementVerdict v = verdict(draw(still));
    EXPECT_EQ(testing::held_reasons(v), std::vector<std::string>{kPairNetsToNothing}) << language;

    for (const bool running : {true, false}) {
      Sheet noted;
      noted.language = language;
      noted.running = running;
      noted.rate_note = true;
      const StatementVerdict n = verdict(draw(noted));
      const StatementReading* kept_noted = kept_reading(n);
      ASSERT_NE(kept_noted, nullptr) << language << (running ? ", running: " : ": ") << testing::verdict_said(n);
      EXPECT_EQ(differs(*kept_noted, facts_of(noted)), "") << language;

      Sheet in_euros;
      in_euros.language = language;
      in_euros.signed_column = true;
      in_euros.running = running;
      in_euros.amount_heading = language == "de" ? "Betrag in EUR" : "Amount in EUR";
      const StatementVerdict e = verdict(draw(in_euros));
      const StatementReading* r = kept_reading(e);
      ASSERT_NE(r, nullptr) << language << (running ? ", running: " : ": ") << testing::verdict_said(e);
      EXPECT_EQ(differs(*r, facts_of(in_euros)), "") << language;
      EXPECT_FALSE(testing::kept(verdict(draw(in_euros, {.amount_row = 2})))) << language;
    }
  }
}

}  // namespace
}  // namespace quill
