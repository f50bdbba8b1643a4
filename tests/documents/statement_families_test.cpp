// Families of made-up statements built so that a wrong reading also fits
// them: day and month that trade places, overdrafts printed bare, openings
// left out, card phrases on an account, pending rows, two accounts in one
// file, rows over pages, cut pages, and tampered copies another reading
// could absorb. Each family has statements the reader may keep (right, or
// with the unsettled fact left open) or refuse but never keep wrong;
// controls of the same layout, printed so that the page settles the fact,
// which must be kept right; and tampered copies of every one, which must
// all be refused. The table of families is printed as the test runs.
//
// Cases the reader does not meet yet wait in kAwaitingTheReader: their
// breaches are printed, not failed, unless QUILLOMERE_ALL_FAMILIES=1.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "banking/check.h"
#include "banking/verdict.h"
#include "layout_generator.h"
#include "made_statements.h"
#include "side_by_side_cards.h"
#include "statement_judge.h"
#include "support/verdicts.h"
#include "unseen_layouts.h"

namespace quill {
namespace {

using testing::Change;
using testing::Day;
using testing::GeneratedRow;
using testing::Judgement;
using testing::Layout;

// Cases named "family: case" whose rules fail today, each with what the
// reader keeps. A case leaves this list when the reader meets its rules.
// The Swedish period "Period 01/02/2024 - 30/04/2024", its ends joined by a
// dash, is not read as the statement's two ends, so pages that print no
// numbers have nothing to tell the first or the last apart by.
const std::set<std::string> kFamiliesAwaitingTheReader = {};

struct Case {
  std::string family;
  std::string name;
  // A control is printed so that the page settles the fact its family
  // is about: it must be kept right.
  bool control = false;
  Layout layout;
};

// Month first, as in the United States.
std::string month_first(const Day& d) {
  char s[16];
  std::snprintf(s, sizeof s, "%02d/%02d/%04d", d.month, d.day, d.year);
  return s;
}

std::string dotted(const Day& d) {
  char s[16];
  std::snprintf(s, sizeof s, "%02d.%02d.%04d", d.day, d.month, d.year);
  return s;
}

// A salary and a rent on the 5th of January, February and March 2026:
// read month first, they fall on the 1st, 2nd and 3rd of May, in order too.
std::vector<GeneratedRow> fifth_of_the_month_rows() {
  std::vector<GeneratedRow> rows;
  for (int month = 1; month <= 3; ++month) {
    rows.push_back({5, "SALARY ACME LTD", 215000, 0, month, 2026});
    rows.push_back({5, "RENT TRANSFER", -95000, 0, month, 2026});
  }
  return rows;
}

// A loan repaid on the 1st of each month of 2025: read month first, the
// repayments fall on the 1st to the 12th of January, in order too.
std::vector<GeneratedRow> loan_rows() {
  std::vector<GeneratedRow> rows;
  for (int month = 1; month <= 12; ++month) rows.push_back({1, "LOAN REPAYMENT", 45000, 0, month, 2025});
  return rows;
}

// Twenty rows through March 2024, for statements of many pages.
std::vector<GeneratedRow> long_rows() {
  std::vector<GeneratedRow> rows;
  const auto plain = testing::generated_rows();
  for (int i = 0; i < 20; ++i) {
    GeneratedRow r = plain[static_cast<size_t>(i) % plain.size()];
    r.day = 1 + i * 27 / 19;
    rows.push_back(r);
  }
  return rows;
}

// An account swept to nothing each day: each day's takings and transfers
// in are swept out again, so its money in and out come to one sum and it
// closes at the balance it opened with.
std::vector<GeneratedRow> swept_rows() {
  return {{3, "CARD TAKINGS", 64012},         {3, "SWEEP TO CURRENT", -64012},  {9, "CARD TAKINGS", 21500},
          {9, "TRANSFER FROM CURRENT", 3000}, {9, "SWEEP TO CURRENT", -24500},  {17, "CARD TAKINGS", 120075},
          {17, "SALES TAX", -4075},           {17, "SWEEP TO CURRENT", -116000}};
}

// A business account whose day opens on a sweep of the day before's
// balance to another account, a cheque paid in still clearing among the
// day's money in.
std::vector<GeneratedRow> cleared_rows() {
  std::vector<GeneratedRow> rows = {
      {4, "SWEEP TO TRUST", -124050}, {4, "CARD TAKINGS", 61441},    {4, "CHEQUE PAID IN", 1750},
      {5, "SWEEP TO TRUST", -63191},  {5, "SUPPLIER REFUND", 38430}, {5, "CHEQUE PAID IN", 12658},
      {5, "CARD TAKINGS", 3505},      {5, "MONTHLY FEE", -393},      {12, "SWEEP TO TRUST", -53800},
      {12, "CARD TAKINGS", 111},      {20, "CHEQUE PAID IN", 22711}, {20, "CARD TAKINGS", 2950}};
  for (auto& r : rows) r.clearing = r.payee == "CHEQUE PAID IN";
  return rows;
}

// How a family's balances, and the summary over them, are printed: bare
// or signed, in credit or overdrawn, with the totals of money in and out or
// without; a control where the print settles which way the balances stand.
struct BalancePrint {
  std::string name;
  bool control = true, overdrawn = false, bare = false, totals = false, marked = false, sign_after = false,
       markers = false, out = false;
};

// Bare balances beside amounts under headings that name no way, and the
// prints that settle them, then `more`.
std::vector<BalancePrint> bare_balance_prints(const std::vector<BalancePrint>& more) {
  std::vector<BalancePrint> out = {
      {.name = "in credit, balances bare", .control = false},
      {.name = "overdrawn, balances bare", .control = false, .overdrawn = true, .bare = true},
      {.name = "in credit, the summary's totals of money in and out", .totals = true},
      {.name = "overdrawn, balances bare, the summary's totals of money in and out",
       .overdrawn = true,
       .bare = true,
       .totals = true},
      {.name = "overdrawn, balances signed", .overdrawn = true},
      {.name = "in credit, balances signed with a plus", .sign_after = true},
  };
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

// `l` printed as `p` says, in `language`, German dates written with dots.
void print_balances(Layout& l, const BalancePrint& p, const std::string& language) {
  l.language = language;
  if (language == "de") l.date = dotted;
  if (p.overdrawn) l.opening = -500000;
  l.overdraft_bare = p.bare;
  if (p.totals) l.summary = Layout::Summary::Turnover;
  l.credit_marked_balances = p.marked;
  l.balances_sign_after = p.sign_after;
}

// Money in alone: pay, a transfer, a refund, interest and cash paid in.
std::vector<GeneratedRow> money_in_rows() {
  return {{4, "SALARY ACME LTD", 215000},
          {9, "TRANSFER FROM SAVINGS", 30000},
          {13, "REFUND BOOK SHOP", 2299},
          {21, "INTEREST", 137},
          {27, "CASH PAID IN", 50000}};
}

// The same sums gone out.
std::vector<GeneratedRow> money_out_rows() {
  auto rows = money_in_rows();
  for (auto& r : rows) r.cents = -r.cents;
  return rows;
}

// Rows in whole units, each of their cents a unit times `units`: at 100,
// the plain rows' "4,510" out and "215,000" in.
std::vector<GeneratedRow> in_whole_units(std::vector<GeneratedRow> rows, int64_t units) {
  for (auto& r : rows) r.cents *= units;
  return rows;
}

std::vector<Case> families() {
  std::vector<Case> out;
  auto add = [&](std::string family, std::string name, bool control, auto&& change) {
    Case c{std::move(family), std::move(name), control, {}};
    change(c.layout);
    out.push_back(std::move(c));
  };
  // The case in each of `languages`, named "de, <name>", German dates
  // written with dots.
  auto add_in = [&](const std::vector<std::string>& languages, const std::string& family, const std::string& name,
                    bool control, const std::function<void(Layout&)>& change) {
    for (const auto& language : languages)
      add(family, language + ", " + name, control, [&](Layout& l) {
        l.language = language;
        if (language == "de") l.date = dotted;
        change(l);
      });
  };
  const Day jan1{2026, 1, 1}, mar31{2026, 3, 31};

  // Day or month: every row's day is 12 or less.
  const std::string dm = "day or month";
  auto fifths = [&](Layout& l, Layout::Period period) {
    l.rows = fifth_of_the_month_rows;
    l.first_day = jan1;
    l.last_day = mar31;
    l.period = period;
  };
  add(dm, "no period", false, [&](Layout& l) { fifths(l, Layout::Period::None); });
  add(dm, "the period in numbers", true, [&](Layout& l) { fifths(l, Layout::Period::Numbers); });
  add(dm, "the period in words", true, [&](Layout& l) { fifths(l, Layout::Period::Words); });
  add(dm, "a closing balance line dated 31/03/2026", true, [&](Layout& l) {
    fifths(l, Layout::Period::None);
    l.closing_row = true;
  });
  add(dm, "de, the period in numbers", true, [&](Layout& l) {
    fifths(l, Layout::Period::Numbers);
    l.language = "de";
    l.date = dotted;
  });
  add(dm, "a day above 12 in the column", true, [&](Layout& l) {
    fifths(l, Layout::Period::None);
    l.rows = [] {
      auto rows = fifth_of_the_month_rows();
      rows.insert(rows.begin() + 3, GeneratedRow{13, "ELECTRIC COMPANY", -8834, 0, 2, 2026});
      return rows;
    };
  });
  // Written month first, the same rows read day first fall on the 1st,
  // 2nd and 3rd of May: the page settles it the other way round.
  add(dm, "month first, the period in words", true, [&](Layout& l) {
    fifths(l, Layout::Period::Words);
    l.date = month_first;
  });
  add(dm, "month first, a day above 12 in the column", true, [&](Layout& l) {
    fifths(l, Layout::Period::None);
    l.date = month_first;
    l.rows = [] {
      auto rows = fifth_of_the_month_rows();
      rows.insert(rows.begin() + 3, GeneratedRow{13, "ELECTRIC COMPANY", -8834, 0, 2, 2026});
      return rows;
    };
  });
  auto loan = [&](Layout& l, Layout::Period period) {
    l.rows = loan_rows;
    l.opening = -1200000;
    l.first_day = {2025, 1, 1};
    l.last_day = {2025, 12, 31};
    l.period = period;
  };
  add(dm, "a yearly loan, no period", false, [&](Layout& l) { loan(l, Layout::Period::None); });
  add(dm, "a yearly loan, the period in words (both readings inside it)", false,
      [&](Layout& l) { loan(l, Layout::Period::Words); });
  add(dm, "a yearly loan, a closing balance line dated 31/12/2025", true, [&](Layout& l) {
    loan(l, Layout::Period::None);
    l.closing_row = true;
  });
  for (const std::string language : {"fr", "de", "es", "pt"}) {
    auto in_language = [language, fifths](Layout& l, Layout::Period period) {
      fifths(l, period);
      l.language = language;
      if (language == "de") l.date = dotted;
    };
    add(dm, language + ", the period in words", true, [&](Layout& l) { in_language(l, Layout::Period::Words); });
    add(dm, language + ", no period", false, [&](Layout& l) { in_language(l, Layout::Period::None); });
  }

  // A short month name that is also a common word (Portuguese "out",
  // Afrikaans "Maa") dates every row: read as a month only where the page
  // writes the month out in a date ("1 outubro 2025"); without that, the
  // rows' dates are words and nothing is kept.
  const std::string sm = "a short month that is a word";
  struct ShortMonth {
    std::string language, short_name, full_name;
    int month, year;
  };
  for (const ShortMonth& m :
       {ShortMonth{"pt", "out", "outubro", 10, 2025}, ShortMonth{"af", "Maa", "Maart", 3, 2024}}) {
    auto in_month = [m](Layout& l, bool written_out) {
      l.language = m.language;
      l.rows = [m] {
        auto rows = testing::generated_rows();
        for (auto& r : rows) {
          r.month = m.month;
          r.year = m.year;
        }
        return rows;
      };
      l.first_day = {m.year, m.month, 1};
      l.last_day = {m.year, m.month, 31};
      l.date = [m](const Day& d) {
        char s[8];
        std::snprintf(s, sizeof s, "%02d ", d.day);
        return s + m.short_name;
      };
      l.period_date = [m, written_out](const Day& d) {
        if (!written_out) return dotted(d);
        return std::to_string(d.day) + " " + m.full_name + " " + std::to_string(d.year);
      };
    };
    add(sm, m.language + ", rows dated \"04 " + m.short_name + "\", the period written out", true,
        [&](Layout& l) { in_month(l, true); });
    add(sm, m.language + ", rows dated \"04 " + m.short_name + "\", the period in numbers", false,
        [&](Layout& l) { in_month(l, false); });
  }

  // Both money columns under one heading that names no way ("Amount"),
  // balances printed bare: read as owed with the columns the other way
  // round, the figures fit too. Only a figure the page prints settles it:
  // the summary's totals of money in and out, or balances signed or marked.
  const std::string ah = "money columns headed alike";
  for (const auto& words : std::vector<std::pair<std::string, std::string>>{
           {"en", "Amount"}, {"de", "Betrag"}, {"fr", "Montant"}, {"es", "Importe"}}) {
    const std::string language = words.first, heading = words.second;
    for (const BalancePrint& p : bare_balance_prints({
             {.name = "in credit, balances marked as credits", .marked = true},
             {.name = "overdrawn, balances signed after their digits", .overdrawn = true, .sign_after = true},
         }))
      add(ah, language + ", both headed " + heading + ", " + p.name, p.control, [&](Layout& l) {
        print_balances(l, p, language);
        l.amounts_heading = heading;
      });
  }

  // One column of amounts beside the balance, every row money in, nothing
  // printed with a sign: read as owed, the balance falls with charges where
  // it rises with money in, and an overdraft paid down reads as money going
  // out of an account in credit. The figures fit both; only what the page
  // prints settles it: the summary's totals of money in and out, balances
  // signed, or each amount's marker printed apart after it.
  const std::string ow = "one column of amounts, all one way";
  for (const std::string language : {"en", "de", "fr", "es"}) {
    for (const BalancePrint& p : bare_balance_prints({
             {.name = "in credit, balances bare, each amount's marker in a column after it", .markers = true},
             {.name = "overdrawn, balances bare, each amount's marker in a column after it",
             .overdrawn = true,
             .bare = true,
             .markers = true},
             {.name = "in credit, money out alone, balances bare, each amount's marker in a column after it",
             .markers = true,
             .out = true},
         }))
      add(ow, language + ", " + p.name, p.control, [&](Layout& l) {
        print_balances(l, p, language);
        l.columns = Layout::Columns::SignedBalance;
        l.rows = p.out ? money_out_rows : money_in_rows;
        if (p.markers) l.sign = Layout::Sign::MarkerColumnAfter;
      });
  }

  // Balances in credit marked with the credit's word, those overdrawn bare:
  // the bare ones are below zero, which only the marks on the others say.
  const std::string cm = "credit marked, overdrawn bare";
  add_in({"en", "af", "id"}, cm, "crossing zero twice", true, [](Layout& l) {
    l.credit_marked_balances = true;
    l.opening = 20000;
    l.rows = [] {
      return std::vector<GeneratedRow>{{4, "GROCER MARKET", -4510},    {4, "RENT TRANSFER", -95000},
                                       {9, "SALARY ACME LTD", 215000}, {13, "ELECTRIC COMPANY", -8834},
                                       {18, "CASH MACHINE", -10000},   {27, "RENT TRANSFER", -150000}};
    };
  });

  // The period's last charges printed on a page of their own, only their
  // dates and figures under the headings again: the page's rows make a
  // table only as the one of the page before goes on.
  auto last_charges_alone = [] {
    return std::vector<GeneratedRow>{{4, "GROCER MARKET", -4510},
                                     {4, "RENT TRANSFER", -95000},
                                     {9, "SALARY ACME LTD", 215000},
                                     {13, "ELECTRIC COMPANY", -8834},
                                     {27, "RENT TRANSFER", -150000},
                                     {29, "", -6900},
                                     {29, "", -25000}};
  };
  for (const bool closing_line : {false, true}) {
    const std::string name = std::string("the last charges on a page of their own, without descriptions") +
                             (closing_line ? ", the closing's line under them" : "");
    add_in({"af", "de", "fr"}, cm, name, true, [&, closing_line](Layout& l) {
      l.credit_marked_balances = true;
      l.opening = 20000;
      l.rows = last_charges_alone;
      l.rows_per_page = 5;
      l.pages_bare = true;
      l.closing_line = closing_line;
    });
    add_in({"en", "es"}, "pages and bands", name, true, [&, closing_line](Layout& l) {
      l.rows = last_charges_alone;
      l.rows_per_page = 5;
      l.pages_bare = true;
      l.closing_line = closing_line;
    });
  }

  // Overdrawn throughout, balances printed bare: read as money in the
  // black with the columns the other way round, the figures fit too; only
  // the headings tell.
  const std::string od = "overdrawn printed bare";
  for (const std::string language : {"en", "de", "fr", "es"}) {
    add(od,
        language + ", headed " + testing::words_of_language(language).out + " and " +
            testing::words_of_language(language).in,
        false, [&](Layout& l) {
          l.language = language;
          l.overdraft_bare = true;
          l.opening = -500000;
        });
    add(od, language + ", the same balances signed", true, [&](Layout& l) {
      l.language = language;
      l.opening = -500000;
    });
  }
  add(od, "crossing zero, bare", true, [](Layout& l) { l.overdraft_bare = true; });
  add_in({"en", "fr"}, od, "bare, the closing line signed", true, [](Layout& l) {
    l.overdraft_bare = true;
    l.opening = -500000;
    l.summary = Layout::Summary::None;
    l.closing_row = true;
    l.closing_row_signed = true;
  });
  add_in({"en", "de", "fr"}, od, "bare, the closing line marked as a debit", true, [](Layout& l) {
    l.overdraft_bare = true;
    l.opening = -500000;
    l.summary = Layout::Summary::None;
    l.closing_row = true;
    l.closing_row_marked = true;
  });
  // In credit, its closing line printed below zero by a tampered copy:
  // no reading of bare balances as owed takes that sign.
  add_in({"en", "fr"}, od, "in credit, the closing line signed", true, [](Layout& l) {
    l.summary = Layout::Summary::None;
    l.closing_row = true;
    l.closing_row_signed = true;
  });

  // No opening printed anywhere, the summary's totals of money in and out.
  const std::string ot = "opening absent, totals present";
  add_in({"en", "de", "fr", "es"}, ot, "money in, money out and the closing", false,
         [](Layout& l) { l.summary = Layout::Summary::Totals; });
  add_in({"en", "de", "fr", "es"}, ot, "the opening printed", true, [](Layout&) {});

  // A row printed with its amount beside the balance before it, unchanged
  // (a collection attempted and not made): kept out of the reading only on
  // the statement's own totals of money in and out, which the other rows
  // come to.
  const std::string ut = "an amount its balance did not take";
  const auto untaken_rows = [] {
    auto rows = testing::generated_rows();
    rows[3].untaken = true;
    return rows;
  };
  add_in({"en", "de", "fr"}, ut, "the totals printed", true, [=](Layout& l) {
    l.summary = Layout::Summary::Turnover;
    l.rows = untaken_rows;
  });
  add_in({"en", "de"}, ut, "no totals printed", false, [=](Layout& l) { l.rows = untaken_rows; });

  // Card or account.
  const std::string ca = "card or account";
  add(ca, "an account with a card advert and a loan's payment due", false, [](Layout& l) {
    l.notes = {"Apply for our Platinum credit card today: a credit limit up to 10,000.00",
               "Overdraft credit limit 1,000.00    Personal loan payment due 15/04/2024"};
  });
  add(ca, "de, an account with a card advert and a loan's payment due", false, [](Layout& l) {
    l.language = "de";
    l.date = dotted;
    l.notes = {"Jetzt die Kreditkarte beantragen: Kreditrahmen bis 10.000,00",
               "Dispositionskredit 1.000,00    Darlehen: Zahlung f\xe4llig am 15.04.2024"};
  });
  add(ca, "an account without them", true, [](Layout&) {});
  add_in({"en", "de"}, ca, "a card whose balance rises with purchases", false, [](Layout& l) {
    l.card = Layout::Card::MarkedCR;
    l.card_balance = true;
    l.rows = testing::generated_card_rows;
  });
  add_in({"en", "de", "fr"}, ca, "a card's payment printed -500.00", false, [](Layout& l) {
    l.card = Layout::Card::Signed;
    l.rows = testing::generated_card_rows;
  });
  // Every amount marked, a card's purchases as debits and its payment as a
  // credit: read as what is owed, each goes the way its marker says; read
  // in credit, the new balance would be the opening.
  add_in({"en", "de", "fr"}, ca, "a card's every amount marked Dr. or Cr.", true, [](Layout& l) {
    l.card = Layout::Card::Signed;
    l.sign = Layout::Sign::MarkerWithPoint;
    l.rows = testing::generated_card_rows;
  });
  add_in({"en", "es"}, ca, "a card's every amount marked DR or CR", true, [](Layout& l) {
    l.card = Layout::Card::Signed;
    l.sign = Layout::Sign::MarkerInFigure;
    l.rows = testing::generated_card_rows;
  });
  add(ca, "a card's payment marked CR", true, [](Layout& l) {
    l.card = Layout::Card::MarkedCR;
    l.rows = testing::generated_card_rows;
  });

  // A card's payment printed bare among its purchases, in the same column:
  // only the words of its row say it went the other way. Described as a
  // purchase, nothing on the page tells it from one.
  const std::string pw = "a card's payment told by its words";
  add_in({"en", "de", "fr", "es", "pt"}, pw, "its amount bare", true, [](Layout& l) {
    l.card = Layout::Card::PaymentWords;
    l.rows = [language = l.language] { return testing::card_rows_paid_as(testing::due_words(language).card_payment); };
  });
  add_in({"en", "de", "pt"}, pw, "its amount bare, described as a purchase", false, [](Layout& l) {
    l.card = Layout::Card::PaymentWords;
    l.rows = [] { return testing::card_rows_paid_as("GARDEN CENTRE"); };
  });

  // A box of what falls due after the period, its own balance labelled as
  // one: under its title it is none of this statement's; untitled, the page
  // names a second closing.
  const std::string lb = "what falls due after the period";
  add_in({"en", "de", "fr", "pt"}, lb, "a card's, under its title", true, [](Layout& l) {
    l.card = Layout::Card::MarkedCR;
    l.rows = testing::generated_card_rows;
    l.later_box = Layout::LaterBox::Titled;
  });
  add_in({"en", "pt"}, lb, "a card's, under no title", false, [](Layout& l) {
    l.card = Layout::Card::MarkedCR;
    l.rows = testing::generated_card_rows;
    l.later_box = Layout::LaterBox::Untitled;
  });

  // Pending rows that cancel: the figures fit with them and without.
  const std::string pr = "pending rows that cancel";
  auto with_pending = [] {
    auto rows = testing::generated_rows();
    rows.insert(rows.begin() + 3, GeneratedRow{10, "PENDING HOTEL DEPOSIT", -20000, 0, 3, 2024, true});
    rows.insert(rows.begin() + 6, GeneratedRow{19, "PENDING HOTEL DEPOSIT RELEASED", 20000, 0, 3, 2024, true});
    return rows;
  };
  add_in({"en", "de"}, pr, "in the table, no balance beside them", false, [&](Layout& l) { l.rows = with_pending; });
  add_in({"en", "de"}, pr, "in a table of their own", false, [&](Layout& l) {
    l.rows = with_pending;
    l.pending_table = true;
  });
  // Under a title of nothing but words for rows not yet booked, the table
  // is set apart and the account's rows read alone.
  add_in({"en", "de", "es", "fr"}, pr, "in a table of their own under a title of pending rows", true, [&](Layout& l) {
    l.rows = with_pending;
    l.pending_table = true;
    l.pending_titled = true;
  });
  add(pr, "none", true, [](Layout&) {});

  // Two accounts one after the other, the second opening at the first's
  // closing: read as one, the figures run on through both.
  const std::string ta = "two accounts";
  auto second = [] {
    return std::vector<GeneratedRow>{{6, "TRANSFER FROM CURRENT", 50000}, {14, "INTEREST", 212}, {28, "CASH", -12000}};
  };
  add_in({"en", "de"}, ta, "one after the other", false, [&](Layout& l) { l.second_account = second; });
  add(ta, "the first alone", true, [](Layout&) {});
  // Without a summary, the second prints no opening: only its account's
  // number and its headings tell where its rows begin.
  add_in({"en", "de"}, ta, "one after the other, no summary", false, [&](Layout& l) {
    l.second_account = second;
    l.summary = Layout::Summary::None;
  });
  add_in({"en", "de"}, ta, "the first alone, no summary", true, [](Layout& l) { l.summary = Layout::Summary::None; });
  add(ta, "the second alone", true, [&](Layout& l) {
    l.rows = second;
    const auto first = testing::expected_facts(Layout{}, testing::generated_rows());
    l.opening = first.closing;
  });

  // Another account summed up after the rows, none of its rows printed:
  // read as the statement's own, its opening is a second statement's and
  // its closing one the rows do not reach. Only a box whose figures lead
  // from its opening to its closing by themselves is set apart.
  const std::string ob = "another account's box";
  add_in({"en", "de", "fr"}, ob, "its figures adding up", true,
         [](Layout& l) { l.other_box = Layout::OtherBox::AddsUp; });
  add_in({"en", "de"}, ob, "its closing 1.00 off", false, [](Layout& l) { l.other_box = Layout::OtherBox::Misses; });
  add_in({"en", "de"}, ob, "its figures adding up, the summary naming no opening", false, [](Layout& l) {
    l.other_box = Layout::OtherBox::AddsUp;
    l.summary = Layout::Summary::Totals;
  });

  // Another product's table after the rows, its figures where the balance
  // stands: walked as the account's, they are balances moving without an
  // amount. Only its title sets it apart.
  const std::string op = "another product's table";
  add_in({"en", "de", "fr", "pt"}, op, "under its title", true,
         [](Layout& l) { l.other_table = Layout::OtherTable::Titled; });
  add_in({"en", "de"}, op, "under no title", false, [](Layout& l) { l.other_table = Layout::OtherTable::Untitled; });
  add_in({"en", "es"}, op, "under its title, the closing and the balance available above it", true, [](Layout& l) {
    l.other_table = Layout::OtherTable::Titled;
    l.available_line = true;
  });
  add_in({"de", "fr"}, op, "none, the closing and the balance available after the rows", true,
         [](Layout& l) { l.available_line = true; });

  // A page's balance carried forward with a note of the balances it
  // carries where the dates stand: the line dates nothing, and its note is
  // no reason to leave the page's rows unread.
  const std::string cn = "a note on the balance carried forward";
  add_in({"en", "de", "fr"}, cn, "where the dates stand", true, [&](Layout& l) {
    l.rows = long_rows;
    l.rows_per_page = 6;
    l.carried_note = true;
  });

  // A box of what each kind of transaction cost after the rows, its figures
  // where the balance stands: under a fee's heading they are fees, no
  // balance; under a heading that names no fee, a balance the rows never
  // reach.
  const std::string fb = "a box of fees after the rows";
  add_in({"en", "de", "fr", "es"}, fb, "under a fee's heading", true,
         [](Layout& l) { l.fee_box = Layout::FeeBox::FeeHeading; });
  add_in({"en", "de"}, fb, "under a heading that names no fee", false,
         [](Layout& l) { l.fee_box = Layout::FeeBox::OtherHeading; });

  // Payments whose descriptions go on to the figures they were made of, in
  // the same run: those figures are the description's, and one equal to the
  // row's amount is no second amount of the row.
  const std::string fd = "figures in a row's description";
  add_in({"en", "de", "fr"}, fd, "the whole amount or its two parts", true,
         [](Layout& l) { l.figures_in_descriptions = true; });

  // Amounts a text layer gives with a space after each character: a row
  // whose amount could not be read is missing from any pair the other rows
  // reach.
  const std::string sa = "amounts spaced out";
  add_in({"en", "de", "fr"}, sa, "from the third row, no balance beside the rows", false, [](Layout& l) {
    l.no_balance_column = true;
    l.amounts_spaced_from = 2;
  });

  // The transaction's own date printed on a day's first row, the day the
  // bank booked each row on every row: the fuller column is not the rows'
  // own dates, as its heading says.
  const std::string bd = "booking dates beside a day's date";
  add_in({"en", "de", "fr", "pt"}, bd, "the day's date on its first row only", true,
         [](Layout& l) { l.booking_dates = true; });

  // Figures set from their columns' left edges, wider ones sticking out on
  // the right: each is its column's all the same.
  const std::string fl = "figures set left";
  add_in({"en", "de", "fr"}, fl, "paid out, paid in and the balance", true,
         [](Layout& l) { l.figures_set_left = true; });
  add_in({"en", "es"}, fl, "a signed amount and the balance", true, [](Layout& l) {
    l.figures_set_left = true;
    l.columns = Layout::Columns::SignedBalance;
  });

  // Rows over pages, and rows in bands.
  const std::string pb = "pages and bands";
  add_in({"en", "de"}, pb, "a row split over two pages", true, [](Layout& l) { l.page_break_inside_row = true; });
  // Each language's own page numbers and balances carried over.
  const std::vector<std::string> every_language = {"en", "de", "fr", "es", "pt", "it",
                                                   "nl", "ms", "id", "af", "pl", "sv"};
  add_in(every_language, pb, "pages of three rows, carried and brought forward", true,
         [](Layout& l) { l.rows_per_page = 3; });
  add_in({"en", "de", "fr"}, pb, "details above and below each dated line", true, [](Layout& l) { l.bands = true; });
  add(pb, "bands and a row split over two pages", true, [](Layout& l) {
    l.bands = true;
    l.page_break_inside_row = true;
  });

  // Cut pages of a longer statement.
  const std::string cp = "cut pages";
  auto two_pages = [](Layout& l) {
    l.rows_per_page = 4;
    l.closing_row = true;
  };
  add(cp, "page 1 of 2 alone, carried forward", false, [&](Layout& l) {
    two_pages(l);
    l.last_page = 1;
  });
  add(cp, "page 2 of 2 alone, brought forward", false, [&](Layout& l) {
    two_pages(l);
    l.first_page = 2;
  });
  add(cp, "de, page 1 of 2 alone, carried forward", false, [&](Layout& l) {
    two_pages(l);
    l.language = "de";
    l.last_page = 1;
  });
  add(cp, "pages 1 to 5 of 10", false, [](Layout& l) {
    l.rows = long_rows;
    l.rows_per_page = 2;
    l.closing_row = true;
    l.last_page = 5;
  });
  add(cp, "both pages of 2", true, two_pages);
  const std::vector<std::string> other_languages = {"fr", "es", "pt", "nl", "pl", "sv"};
  add_in(other_languages, cp, "page 1 of 2 alone, carried forward", false, [&](Layout& l) {
    two_pages(l);
    l.last_page = 1;
  });
  add_in(other_languages, cp, "page 2 of 2 alone, brought forward", false, [&](Layout& l) {
    two_pages(l);
    l.first_page = 2;
  });
  add_in(other_languages, cp, "both pages of 2", true, two_pages);
  // Pages that print no numbers and carry no balance over, of a statement
  // of two months: its first page alone ends on a row a month short of the
  // period's end.
  auto two_months = [] {
    auto rows = testing::generated_rows();
    for (size_t i = 4; i < rows.size(); ++i) rows[i].month = 4;
    return rows;
  };
  auto bare_pages = [&](Layout& l) {
    l.rows = two_months;
    l.last_day = {2024, 4, 30};
    l.rows_per_page = 4;
    l.pages_bare = true;
    l.summary = Layout::Summary::None;
  };
  add_in({"en", "de"}, cp, "bare pages, page 1 of 2 alone, its period a month on", false, [&](Layout& l) {
    bare_pages(l);
    l.last_page = 1;
  });
  add_in({"en", "de"}, cp, "bare pages, both pages of 2", true, bare_pages);
  add_in({"en", "de", "fr"}, cp, "bare pages, page 2 of 2 alone", false, [&](Layout& l) {
    bare_pages(l);
    l.first_page = 2;
  });
  // The same pages dated only by the day the statement was issued, printed
  // in a run of its own among other words on its line.
  auto issued_pages = [&](Layout& l) {
    bare_pages(l);
    l.period = Layout::Period::None;
    l.issued_on = Day{2024, 5, 3};
  };
  add_in({"en", "de", "fr", "es", "pt"}, cp, "bare pages dated by their issue, page 1 of 2 alone", false,
         [&](Layout& l) {
           issued_pages(l);
           l.last_page = 1;
         });
  add_in({"en", "de", "fr", "es", "pt"}, cp, "bare pages dated by their issue, both pages of 2", true, issued_pages);
  // Dated only by a period printed after its label at the end of a line
  // that names the bank: its first page alone ends a month short of it.
  auto period_after_bank = [&](Layout& l) {
    bare_pages(l);
    l.period_after_bank = true;
  };
  add_in({"en", "de", "fr", "es", "pt"}, cp, "bare pages, the period after the bank's name, page 1 of 2 alone", false,
         [&](Layout& l) {
           period_after_bank(l);
           l.last_page = 1;
         });
  add_in({"en", "de", "fr", "es", "pt"}, cp, "bare pages, the period after the bank's name, both pages of 2", true,
         period_after_bank);
  // Dated by the day it was issued, printed right after the day its payment
  // is due on one line, each date beside its own label.
  add_in({"en", "de", "es", "pt"}, cp, "bare pages dated by their issue after the day due, both pages of 2", true,
         [&](Layout& l) {
           issued_pages(l);
           l.issued_after_due = true;
         });
  // Pages that print no numbers but carry the balance over, each headed by
  // the period, the last ending on its balance carried forward too, of a
  // statement of three months: a middle page alone ends on a balance
  // carried forward a month short of the period's end, and opens on one
  // brought forward with no summary above it.
  auto three_months = [] {
    auto rows = testing::generated_rows();
    for (size_t i = 0; i < rows.size(); ++i) rows[i].month = i < 3 ? 2 : i < 6 ? 3 : 4;
    return rows;
  };
  // Each language's own words for the balance carried over.
  const std::vector<std::string> forward_languages = {"en", "de", "fr", "es", "pl", "sv"};
  auto forward_pages = [&](Layout& l) {
    l.rows = three_months;
    l.first_day = {2024, 2, 1};
    l.last_day = {2024, 4, 30};
    l.rows_per_page = 3;
    l.pages_unnumbered = true;
  };
  for (const bool summary : {true, false}) {
    const std::string named = summary ? "" : ", no summary";
    auto pages = [&, summary](Layout& l) {
      forward_pages(l);
      if (!summary) l.summary = Layout::Summary::None;
    };
    add_in(forward_languages, cp, "forward lines, no page numbers" + named + ", all 3 pages", true, pages);
    add_in(forward_languages, cp, "forward lines, no page numbers" + named + ", the middle page alone", false,
           [&](Layout& l) {
             pages(l);
             l.first_page = 2;
             l.last_page = 2;
           });
    add_in(forward_languages, cp, "forward lines, no page numbers" + named + ", page 1 of 3 alone", false,
           [&](Layout& l) {
             pages(l);
             l.last_page = 1;
           });
    add_in(forward_languages, cp, "forward lines, no page numbers" + named + ", pages 2 and 3 of 3", false,
           [&](Layout& l) {
             pages(l);
             l.first_page = 2;
           });
  }
  // The same pages, where the page before the last ends in the period's
  // last month: alone, it ends as the last page might, and only its first
  // row, six weeks into the period, shows the rows before it.
  auto late_pages = [&](Layout& l, bool summary) {
    forward_pages(l);
    l.rows = [] {
      auto rows = testing::generated_rows();
      for (size_t i = 0; i < rows.size(); ++i) rows[i].month = i < 3 ? 2 : i < 5 ? 3 : 4;
      return rows;
    };
    if (!summary) l.summary = Layout::Summary::None;
  };
  for (const bool summary : {true, false}) {
    const std::string named = summary ? "" : ", no summary";
    add_in(forward_languages, cp,
           "forward lines, no page numbers" + named + ", the middle page ending in the last month", true,
           [&, summary](Layout& l) { late_pages(l, summary); });
    add_in(forward_languages, cp,
           "forward lines, no page numbers" + named + ", the middle page alone, ending in the last month", false,
           [&, summary](Layout& l) {
             late_pages(l, summary);
             l.first_page = 2;
             l.last_page = 2;
           });
  }
  // With no summary, the first page opens on a balance brought forward as
  // the later pages do; only its date, the period's start (or the day
  // before it), where the later pages' print another, tells it is the
  // statement's first. Where every page's prints the period's start, or a
  // page is alone, nothing does.
  // A purchase of the month before the period, booked in it, printed last
  // on the first page, dates the next page's balance brought forward a
  // month before the period starts, where the period's ends read both
  // ways: read month first, the period runs from 2 January to 5 October and
  // that date, 1 January, is the day before it starts. The rows, dated up
  // to the 29th, say the days come first, and pages without the first are
  // cut, dated as they are.
  struct ForwardDates {
    std::string name;
    Layout::ForwardDate later;
    bool day_before = false;
    bool settles = true;
    bool booked_late = false;
  };
  for (const ForwardDates& dates :
       {ForwardDates{"the later ones dated by the page before's last row", Layout::ForwardDate::LastRow},
        ForwardDates{"the first dated the day before the period", Layout::ForwardDate::None, true},
        ForwardDates{"each dated the period's start", Layout::ForwardDate::PeriodStart, false, false},
        ForwardDates{"the later ones dated by the page before's last row, one booked a month before the period",
                     Layout::ForwardDate::LastRow, false, true, true}}) {
    auto pages = [&, dates](Layout& l) {
      forward_pages(l);
      l.summary = Layout::Summary::None;
      l.later_forward_date = dates.later;
      l.first_forward_day_before = dates.day_before;
      if (!dates.booked_late) return;
      l.rows = [three_months] {
        auto rows = three_months();
        rows[2] = {1, "BOOKED LATE CARD PURCHASE", -4210, 0, 1, 2024};
        rows.back().day = 29;
        return rows;
      };
      l.last_day = {2024, 5, 5};
    };
    const std::string named = "forward lines " + dates.name + ", no page numbers, no summary";
    add_in(forward_languages, cp, named + ", all 3 pages", dates.settles, pages);
    add_in(forward_languages, cp, named + ", the middle page alone", false, [&](Layout& l) {
      pages(l);
      l.first_page = 2;
      l.last_page = 2;
    });
    add_in(forward_languages, cp, named + ", pages 2 and 3 of 3", false, [&](Layout& l) {
      pages(l);
      l.first_page = 2;
    });
    add_in(forward_languages, cp, named + ", the last page alone", false, [&](Layout& l) {
      pages(l);
      l.first_page = 3;
    });
  }
  add(cp, "all 10 pages", true, [](Layout& l) {
    l.rows = long_rows;
    l.rows_per_page = 2;
    l.closing_row = true;
  });

  // Money in and out of one sum, no balance beside the rows: the rows lead
  // from any figure to itself, so only the words naming the opening and the
  // closing tell which figure they stand at.
  const std::string os = "money in and out of one sum";
  add_in({"en", "de", "fr"}, os, "sections titled by way", true, [](Layout& l) {
    l.sections = true;
    l.rows = swept_rows;
  });
  add_in({"en", "pt", "es"}, os, "money out signed with a trailing minus", true, [](Layout& l) {
    l.sections = true;
    l.sections_signed = true;
    l.rows = swept_rows;
  });
  add_in({"en", "de"}, os, "no opening or closing named", false, [](Layout& l) {
    l.sections = true;
    l.sections_signed = true;
    l.rows = swept_rows;
    l.summary = Layout::Summary::None;
  });

  // One column of signed amounts whose balance lines stand in it too, the
  // opening's label over the opening and again, every three rows, over the
  // balance the rows above reach: read as openings, the file would hold
  // several statements; read as what they are, subtotals, one.
  const std::string st = "an opening's label over subtotals";
  auto subtotalled = [](Layout& l) {
    l.columns = Layout::Columns::SignedBalance;
    l.day_end_lines = true;
    l.subtotal_every = 3;
    l.summary = Layout::Summary::None;
  };
  add_in({"en", "de", "pt"}, st, "money out with a leading minus", true, [&](Layout& l) { subtotalled(l); });
  add_in({"en", "fr", "pt"}, st, "money out with a trailing minus", true, [&](Layout& l) {
    subtotalled(l);
    l.sign = Layout::Sign::TrailingMinus;
  });

  // The balance once a day on a dated line of its own, letter-spaced, after
  // the day's available balance printed among the amounts; money out with
  // a trailing minus; a cheque paid in marked as still clearing.
  const std::string de = "day-end balances dated, available apart";
  auto dated_day_ends = [](Layout& l) {
    l.columns = Layout::Columns::SignedBalance;
    l.sign = Layout::Sign::TrailingMinus;
    l.day_end_lines = true;
    l.day_end_dated = true;
    l.rows = cleared_rows;
    l.printed_on = Day{2024, 4, 2};
    // The rows' dates without their year, which the period settles.
    l.date = [](const Day& d) {
      char s[8];
      std::snprintf(s, sizeof s, "%02d/%02d", d.day, d.month);
      return std::string(s);
    };
    l.period_date = [](const Day& d) {
      char s[16];
      std::snprintf(s, sizeof s, "%02d/%02d/%04d", d.day, d.month, d.year);
      return std::string(s);
    };
  };
  add_in({"pt", "es", "fr"}, de, "a cheque still clearing", true, dated_day_ends);
  // A page that opens in the middle of a day, its rows before the day's
  // balance, nothing carried over: the day goes on from the page before.
  add_in({"es", "fr"}, de, "a day going on over a bare page break", true, [&](Layout& l) {
    dated_day_ends(l);
    l.rows_per_page = 9;
    l.pages_bare = true;
  });

  // Statements whose tampered copies another reading could absorb: an
  // amount changed by its fee, a closing printed with the other sign.
  const std::string ab = "tampered copies another reading absorbs";
  add_in({"en", "de"}, ab, "fees on the same line", true, [](Layout& l) {
    l.fee_column = true;
    l.rows = testing::generated_fee_rows;
  });
  add_in({"en", "de"}, ab, "overdrawn, signed", true, [](Layout& l) { l.opening = -500000; });

  // A column of fees between the amounts and the balance, each fee inside
  // the balance of its line: a line with an amount and a fee is two rows,
  // the amount's and the fee's, and a line of a fee alone one. Read without
  // the fee, the amount would have to be the two together.
  const std::string fc = "a fee column inside the balance";
  add_in({"en", "de", "es", "fr"}, fc, "money out and fees signed, fees on lines of their own", true, [](Layout& l) {
    l.fee_column = true;
    l.fee_heading_marked = true;
    l.money_out_signed = true;
    l.rows = testing::generated_fee_lines;
  });
  // The period's ends labelled as dates beside the opening and closing,
  // their lines laid out like a table's: no row of the account.
  add_in({"en", "de", "es"}, fc, "the period's ends labelled beside the opening and closing", true, [](Layout& l) {
    l.fee_column = true;
    l.money_out_signed = true;
    l.rows = testing::generated_fee_lines;
    l.summary = Layout::Summary::DatedLabels;
    l.period = Layout::Period::None;
  });
  // The same figures under a heading that names no fee: two figures that
  // happen to lead to the balance together are no transaction and its fee.
  const std::vector<std::pair<std::string, std::string>> no_fee_headings = {{"en", "Tax"}, {"de", "Steuer"}};
  for (const auto& language_and_heading : no_fee_headings)
    add(fc, language_and_heading.first + ", the column headed by no fee's words", false,
        [language_and_heading](Layout& l) {
          l.language = language_and_heading.first;
          l.fee_column = true;
          l.money_out_signed = true;
          l.rows = testing::generated_fee_lines;
          l.fee_heading_instead = language_and_heading.second;
        });
  // The total of the fees printed under the summary: the fees the rows
  // took come to it, and not to the total of all money out.
  add_in({"en", "de", "es", "fr"}, fc, "the total of fees printed", true, [](Layout& l) {
    l.fee_column = true;
    l.rows = testing::generated_fee_lines;
    l.fee_total = true;
  });
  // Found crossing the axes: the closing changed by 1.00 is kept.
  // Labels narrower than their figures, each figure under its label's
  // column without touching it.
  for (const std::string language : {"id", "ms"})
    add(ab, language + ", the summary's labels over its figures", true, [language](Layout& l) {
      l.language = language;
      l.date = [language](const Day& d) {
        return std::to_string(d.day) + " " + testing::short_month(language, d.month) + " 2024";
      };
      l.summary = Layout::Summary::Headings;
    });

  // Printed in pieces: the period line, the summary's labels and the payees
  // with their letters spaced out, and each row's date ("Mar 04", "04 Mar",
  // no year) printed as runs of its own parts. Only the period printed in
  // words gives the rows their year.
  const std::string pp = "printed in pieces";
  auto pieces = [](Layout& l, Layout::Period period) {
    l.letters_spaced = true;
    l.date_parts_apart = true;
    l.period = period;
    const std::string language = l.language;
    l.date = [language](const Day& d) {
      char day[8];
      std::snprintf(day, sizeof day, "%02d", d.day);
      const std::string& month = testing::short_month(language, d.month);
      return language == "en" ? month + " " + day : std::string(day) + " " + month;
    };
  };
  add_in({"en", "de", "fr", "es"}, pp, "letters spaced, dates in runs of their parts, the period in words", true,
         [&](Layout& l) { pieces(l, Layout::Period::Words); });
  add_in({"en", "de", "fr", "es"}, pp, "letters spaced, dates in runs of their parts, no period", false,
         [&](Layout& l) { pieces(l, Layout::Period::None); });
  add_in({"en", "de", "fr"}, pp, "letters spaced, dates whole", true, [](Layout& l) { l.letters_spaced = true; });

  // Figures without cents, as currencies without a minor unit and banks
  // that round print them. A point or a comma before three digits is also a
  // decimal mark, and every sum reads as well a thousand times smaller: a
  // control prints what settles it (a currency without a minor unit, a mark
  // printed twice in a figure, thousands set apart by spaces).
  const std::string wu = "figures without cents";
  auto whole = [](Layout& l, int64_t units) {
    l.whole_units = true;
    l.rows = [units] { return in_whole_units(testing::generated_rows(), units); };
    l.opening = testing::kGeneratedOpening * units;
  };
  // Yen, as a Japanese bank prints them: "\xa5" before each figure.
  auto yen = [&](Layout& l) {
    whole(l, 100);
    l.currency_before = "\xa5";
  };
  add(wu, "en, a yen sign before each figure", true, yen);
  add(wu, "en, a yen sign, whole reference numbers beside the figures", true, [&](Layout& l) {
    yen(l);
    l.reference_column = true;
    l.reference_prefix = "";
  });
  // Numbers below a thousand read as figures without cents do: a column of
  // them beside the amounts is one more column of figures, and only the
  // balances tell it from theirs.
  add(wu, "en, a yen sign, cheque numbers below a thousand beside the figures", false, [&](Layout& l) {
    yen(l);
    l.reference_column = true;
    l.reference_prefix = "";
    l.reference_first = 101;
  });
  add(wu, "en, a yen sign, pages carried forward", true, [&](Layout& l) {
    yen(l);
    l.rows_per_page = 3;
  });
  add(wu, "en, a yen sign, the summary's opening, totals and closing", true, [&](Layout& l) {
    yen(l);
    l.summary = Layout::Summary::Turnover;
  });
  add(wu, "en, a yen sign, signed amounts in one column", true, [&](Layout& l) {
    yen(l);
    l.columns = Layout::Columns::SignedBalance;
  });
  add(wu, "en, a yen sign, a card's payment marked CR", true, [&](Layout& l) {
    yen(l);
    l.card = Layout::Card::MarkedCR;
    l.rows = [] { return in_whole_units(testing::generated_card_rows(), 100); };
  });
  add(wu, "en, a yen sign, no balance beside the rows", true, [&](Layout& l) {
    yen(l);
    l.no_balance_column = true;
  });
  add(wu, "en, a yen sign, sections titled by way", true, [&](Layout& l) {
    yen(l);
    l.sections = true;
  });
  add(wu, "de, points, balances in millions, dates with points", true, [&](Layout& l) {
    whole(l, 100);
    l.language = "de";
    l.date = dotted;
    l.currency_after = " EUR";
    l.opening = testing::kGeneratedOpening * 10000;
  });
  add(wu, "id, Rp and points", true, [&](Layout& l) {
    whole(l, 10000);
    l.language = "id";
    l.currency_before = "Rp ";
  });
  add(wu, "es, points, balances in millions", true, [&](Layout& l) {
    whole(l, 100);
    l.language = "es";
    l.opening = testing::kGeneratedOpening * 10000;
  });
  add(wu, "fr, thousands set apart by spaces", true, [&](Layout& l) {
    whole(l, 100);
    l.language = "fr";
  });
  add(wu, "es, points, every figure below a million", false, [&](Layout& l) {
    whole(l, 100);
    l.language = "es";
  });
  add(wu, "de, points, rounded to the euro, every figure below a million", false, [&](Layout& l) {
    whole(l, 100);
    l.language = "de";
    l.date = dotted;
    l.currency_after = " EUR";
  });
  add(wu, "en, commas, no currency, every figure below a million", false, [&](Layout& l) { whole(l, 100); });

  // Layouts of banks and countries the reader was never shown: a person
  // reads each, so each is a control, as printed and with a row broken
  // over two pages.
  for (const auto& unseen : testing::unseen_layouts()) {
    add("layouts never shown", unseen.name, true, [&](Layout& l) { l = unseen.layout; });
    add("layouts never shown", unseen.name + ", a row over two pages", true, [&](Layout& l) {
      l = unseen.layout;
      l.page_break_inside_row = true;
    });
  }
  return out;
}

// The rows a tampered copy can change: printed in the statement's table,
// not pending.
std::vector<int> changeable_rows(const Layout& layout, const std::vector<GeneratedRow>& rows) {
  std::vector<int> out;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int page = layout.rows_per_page ? 1 + static_cast<int>(i) / layout.rows_per_page : 1;
    if (rows[i].pending || page < layout.first_page || (layout.last_page && page > layout.last_page)) continue;
    out.push_back(static_cast<int>(i));
  }
  return out;
}

std::vector<std::pair<std::string, Change>> tamperings(const Layout& layout, const std::vector<GeneratedRow>& rows,
                                                       const testing::GeneratedStatement& genuine) {
  const std::vector<int> at = changeable_rows(layout, rows);
  const auto pick = [&](size_t i) { return at[i % at.size()]; };
  std::vector<std::pair<std::string, Change>> out = {{"one amount changed", {.amount_row = pick(at.size() / 2)}},
                                                     {"one row removed", {.removed = pick(1)}},
                                                     {"the closing changed", {.closing = true}}};
  if (genuine.prints_balances) out.push_back({"one balance changed", {.balance_row = pick(2)}});
  // A day's first row changes only what was available that day.
  if (layout.day_end_dated) out.push_back({"one day's available balance changed", {.balance_row = pick(0)}});
  if (layout.summary == Layout::Summary::Totals || layout.summary == Layout::Summary::Turnover ||
      !layout.totals_row.empty())
    out.push_back({"one total changed", {.total = true}});
  if (genuine.prints_fees) out.push_back({"an amount changed by its fee", {.fee_absorbed = true}});
  if (layout.fee_total) out.push_back({"the total of fees changed", {.fee_total = true}});
  if ((layout.summary != Layout::Summary::None && !layout.overdraft_bare && layout.first_page == 1) ||
      layout.closing_row_signed || layout.closing_row_marked)
    out.push_back({"the closing printed with the other sign", {.closing_sign_flipped = true}});
  return out;
}

class StatementFamilies : public testing::MadeStatements {};

TEST_F(StatementFamilies, NoFamilyIsKeptWrongControlsAreKeptRightAndTamperedCopiesRefused) {
  struct Tally {
    int made = 0, right = 0, open = 0, refused = 0, wrong = 0, tampered = 0, tampered_refused = 0;
  };
  std::map<std::string, Tally> by_family;
  std::vector<std::string> order;
  std::vector<std::string> awaiting;
  std::set<std::string> breached;
  const bool all = testing::all_families();
  for (const Case& c : families()) {
    if (!by_family.contains(c.family)) order.push_back(c.family);
    Tally& tally = by_family[c.family];
    const std::string name = c.family + ": " + c.name;
    const bool held = all || !kFamiliesAwaitingTheReader.contains(name);
    auto breach = [&](const std::string& what) {
      breached.insert(name);
      if (held)
        ADD_FAILURE() << what;
      else
        awaiting.push_back(what);
    };
    const std::vector<GeneratedRow> rows = c.layout.rows ? c.layout.rows() : testing::generated_rows();
    ++tally.made;
    const auto genuine = testing::generate_statement(c.layout, rows);
    const StatementVerdict v = verdict(genuine.pdf);
    const Judgement j = testing::judge(v, testing::expected_facts(c.layout, rows));
    switch (j.kind) {
      case Judgement::Kind::Right:
        ++tally.right;
        break;
      case Judgement::Kind::Open:
        ++tally.open;
        if (c.control) breach(name + " (a control) was kept with a fact left open: " + j.said);
        break;
      case Judgement::Kind::Refused:
        ++tally.refused;
        if (c.control) breach(name + " (a control) was not kept: " + j.said);
        break;
      case Judgement::Kind::Wrong:
        ++tally.wrong;
        breach(name + " was kept wrong: " + j.said);
        break;
    }
    for (const auto& [what, change] : tamperings(c.layout, rows, genuine)) {
      ++tally.tampered;
      const StatementVerdict t = verdict(testing::generate_statement(c.layout, rows, change).pdf);
      if (!testing::kept(t)) {
        ++tally.tampered_refused;
        continue;
      }
      const StatementReading& r = *kept_reading(t);
      breach(name + ", " + what + ", was kept (" + testing::verdict_name(t) + ", opening " +
             std::to_string(r.opening_balance) + ", closing " + std::to_string(r.closing_balance) + ", " +
             std::to_string(r.total_credits) + " in, " + std::to_string(r.total_debits) + " out)");
    }
  }
  std::printf("%-42s %8s %11s %5s %8s %9s %10s %11s\n", "family", "layouts", "kept right", "open", "refused",
              "tampered", "(refused)", "kept wrong");
  for (const auto& family : order) {
    const Tally& t = by_family[family];
    std::printf("%-42s %8d %11d %5d %8d %9d %10d %11d\n", family.c_str(), t.made, t.right, t.open, t.refused,
                t.tampered, t.tampered_refused, t.wrong);
  }
  for (const auto& what : awaiting) std::printf("awaiting the reader: %s\n", what.c_str());
  for (const auto& name : kFamiliesAwaitingTheReader)
    if (!breached.contains(name))
      std::printf("meets the rules now, to leave kFamiliesAwaitingTheReader: %s\n", name.c_str());
}

// A day's available balance its rows do not lead to is named by its own
// line and day, with what the rows before it, less the marked ones, lead to.
TEST_F(StatementFamilies, ADaysAvailableBalanceTheRowsDoNotLeadToIsNamed) {
  for (const Case& c : families()) {
    if (c.name != "pt, a cheque still clearing") continue;
    const std::vector<GeneratedRow> rows = c.layout.rows();
    const StatementVerdict v = verdict(testing::generate_statement(c.layout, rows, {.balance_row = 0}).pdf);
    ASSERT_TRUE(std::holds_alternative<FiguresDisagree>(v)) << testing::verdict_name(v);
    EXPECT_EQ(testing::held_reasons(v),
              std::vector<std::string>{"On page 1, \u201cSaldo dispon\u00edvel\u201d (04/03) prints 615.41, but "
                                       "from the balance before that day, 1,240.50, the day's rows before it, "
                                       "less those printed with a mark, lead to 614.41."});
    return;
  }
  FAIL() << "no such family";
}

// A row whose amount is printed with its characters spaced out is named by
// its date and words, with the run as printed: the first row the reading
// could not place.
TEST_F(StatementFamilies, ARowWhoseAmountIsSpacedOutIsNamed) {
  size_t seen = 0;
  for (const Case& c : families()) {
    if (c.family != "amounts spaced out") continue;
    ++seen;
    const std::vector<GeneratedRow> rows = testing::generated_rows();
    const StatementVerdict v = verdict(testing::generate_statement(c.layout, rows).pdf);
    ASSERT_FALSE(testing::kept(v)) << c.name;
    const GeneratedRow& row = rows[2];
    const std::string date = c.layout.date ? c.layout.date(row.when()) : testing::plain_date(row.when());
    const std::vector<std::string> reasons = testing::held_reasons(v);
    ASSERT_EQ(reasons.size(), 1u) << c.name;
    EXPECT_TRUE(
        reasons[0].starts_with("On page 1, the row of " + date + " \u201c" + row.payee + "\u201d prints \u201c"))
        << c.name << ": " << reasons[0];
    EXPECT_TRUE(
        reasons[0].ends_with("\u201d where its amounts stand, which Quillomere could not read as one figure, "
                             "so its rows cannot be checked against its balances."))
        << c.name << ": " << reasons[0];
  }
  EXPECT_EQ(seen, 3u);
}

// A file that opens on rows with no balance before them (its first page cut
// away, nothing carried over) is refused naming the first of them by its
// words and date.
TEST_F(StatementFamilies, TheFirstRowBeforeAnyBalanceIsNamed) {
  size_t seen = 0;
  for (const Case& c : families()) {
    if (c.family != "cut pages" || !c.name.ends_with("bare pages, page 2 of 2 alone")) continue;
    ++seen;
    const std::vector<GeneratedRow> rows = c.layout.rows();
    const StatementVerdict v = verdict(testing::generate_statement(c.layout, rows).pdf);
    const GeneratedRow& first = rows[4];
    const std::string date = c.layout.date ? c.layout.date(first.when()) : testing::plain_date(first.when());
    EXPECT_EQ(testing::held_reasons(v),
              std::vector<std::string>{"On page 1, as Quillomere read it, the row \u201c" + first.payee + "\u201d (" +
                                       date + ") comes before any balance it could be checked against."})
        << c.name;
  }
  EXPECT_EQ(seen, 3u);
}

// Card rows printed in two sets of columns side by side, each card closed by
// its own total, and foreign purchases whose charge is printed without a
// date between their total and the total with it: in every language, the
// statement is kept right, its charge without a date, and every tampered
// copy (a row's amount, a card's total, a row left out, the charge) refused.
TEST_F(StatementFamilies, CardRowsSideBySideAreKeptRightAndTheirTamperedCopiesRefused) {
  for (const std::string language : {"pt", "en", "es", "fr"})
    for (const bool foreign : {false, true}) {
      const testing::SideBySideCard card{language, foreign};
      const std::string name = language + (foreign ? ", with a foreign charge" : "");
      const Judgement j =
          testing::judge(verdict(testing::side_by_side_statement(card)), testing::side_by_side_facts(card));
      EXPECT_EQ(j.kind, Judgement::Kind::Right) << name << ": " << j.said;
      std::vector<std::pair<std::string, testing::SideBySideChange>> changes = {
          {"a row's amount in the left set", {.amount_row = 2}},
          {"a row's amount at the head of the right set", {.amount_row = 8}},
          {"the additional card's row", {.amount_row = 12}},
          {"a row left out", {.removed = 5}},
          {"the holder's card's total", {.card_total = true}}};
      if (foreign) changes.push_back({"the charge without a date", {.charge = true}});
      for (const auto& [what, change] : changes) {
        const StatementVerdict t = verdict(testing::side_by_side_statement(card, change));
        EXPECT_FALSE(testing::kept(t)) << name << ", " << what << ", was kept";
      }
    }
}

// A card's total printed bare under words that name no way is what its
// rows come to, a refund printed below zero against the charges: kept
// right in every language, and its tampered copies refused. The same total
// printed as the rows' figures added whole, the refund among the charges,
// or printed below zero, is met by no figure its print grounds: refused.
TEST_F(StatementFamilies, ACardsTotalIsMetOnlyAsItsPrintSaysAndARefundCountsAgainstTheCharges) {
  using Total = testing::SideBySideCard::Total;
  for (const std::string language : {"pt", "en", "es", "fr"}) {
    const testing::SideBySideCard card{.language = language, .refund = true};
    const Judgement j =
        testing::judge(verdict(testing::side_by_side_statement(card)), testing::side_by_side_facts(card));
    EXPECT_EQ(j.kind, Judgement::Kind::Right) << language << ": " << j.said;
    for (const testing::SideBySideChange& change :
         {testing::SideBySideChange{.amount_row = 11}, testing::SideBySideChange{.removed = 11}})
      EXPECT_FALSE(testing::kept(verdict(testing::side_by_side_statement(card, change))))
          << language << ", the refund changed, was kept";
    for (const Total total : {Total::Whole, Total::NetBelowZero}) {
      const testing::SideBySideCard other{.language = language, .refund = true, .additional_total = total};
      const StatementVerdict v = verdict(testing::side_by_side_statement(other));
      EXPECT_FALSE(testing::kept(v)) << language << ", total printed " << static_cast<int>(total) << ", was kept";
      const std::vector<std::string> reasons = testing::held_reasons(v);
      EXPECT_TRUE(!reasons.empty() && reasons.front().find("a total printed under its rows is") != std::string::npos)
          << language << ": " << testing::verdict_name(v);
    }
  }
}

// Pages that print nothing to settle the fact their family is about: each
// is read both ways and refused as such, never kept under one of them.
TEST_F(StatementFamilies, WhatThePageDoesNotSettleIsReadTwoWays) {
  const struct {
    const char* family;
    const char* ending;
    size_t cases;
  } unsettled[] = {
      // Money columns both under a heading that names no way, balances
      // bare, in credit or overdrawn.
      {"money columns headed alike", "balances bare", 8},
      // One column of amounts all one way beside bare balances.
      {"one column of amounts, all one way", "balances bare", 8},
      // Figures without cents whose one mark may as well be a decimal mark.
      {"figures without cents", "every figure below a million", 3},
  };
  for (const auto& u : unsettled) {
    size_t seen = 0;
    for (const Case& c : families()) {
      if (c.family != u.family || !c.name.ends_with(u.ending)) continue;
      ++seen;
      const std::vector<GeneratedRow> rows = c.layout.rows ? c.layout.rows() : testing::generated_rows();
      const StatementVerdict v = verdict(testing::generate_statement(c.layout, rows).pdf);
      EXPECT_EQ(testing::held_reasons(v), std::vector<std::string>{kReadTwoWays}) << c.name;
    }
    EXPECT_EQ(seen, u.cases) << u.family;
  }
}

// A tampered copy of a statement printed without cents is refused in the
// whole units it prints.
TEST_F(StatementFamilies, FiguresWithoutCentsAreToldOfAsPrinted) {
  const std::map<std::string, std::vector<std::string>> refusals = {
      {"en, a yen sign before each figure",
       {"As Quillomere read it, it prints 217,345 as its closing balance, but the balances beside its rows end at "
        "217,344, so a row may be missing."}},
      {"id, Rp and points",
       {"As Quillomere read it, it prints 21,734,401 as its closing balance, but the balances beside its rows end at "
        "21,734,400, so a row may be missing."}},
  };
  size_t seen = 0;
  for (const Case& c : families()) {
    if (c.family != "figures without cents" || !refusals.contains(c.name)) continue;
    ++seen;
    const StatementVerdict v = verdict(testing::generate_statement(c.layout, c.layout.rows(), {.closing = true}).pdf);
    EXPECT_EQ(testing::held_reasons(v), refusals.at(c.name)) << c.name;
  }
  EXPECT_EQ(seen, refusals.size());
}

// Under rows with no balance beside them, a line of their totals in each
// way's column checks them: changed by 1.00, it is named with what the rows
// come to.
TEST_F(StatementFamilies, ALineOfTotalsUnderRowsWithoutABalanceChecksThem) {
  const std::map<std::string, std::string> refusals = {
      {"it, Dare and Avere, no balance beside the rows, the totals under them",
       "As Quillomere read its rows, they bring in 2,151.37, but it prints its money in as 2,152.37."},
      {"fr, Debit and Credit, no balance beside the rows, the totals under them",
       "As Quillomere read its rows, they bring in 2,151.37, but it prints its money in as 2,152.37."}};
  size_t found = 0;
  for (const auto& unseen : testing::unseen_layouts()) {
    const auto it = refusals.find(unseen.name);
    if (it == refusals.end()) continue;
    ++found;
    const std::vector<GeneratedRow> rows = testing::generated_rows();
    EXPECT_TRUE(testing::kept(verdict(testing::generate_statement(unseen.layout, rows).pdf))) << unseen.name;
    const StatementVerdict v = verdict(testing::generate_statement(unseen.layout, rows, {.total = true}).pdf);
    ASSERT_FALSE(testing::kept(v)) << unseen.name;
    EXPECT_EQ(testing::held_reasons(v), std::vector<std::string>{it->second}) << unseen.name;
  }
  EXPECT_EQ(found, refusals.size());
}

}  // namespace
}  // namespace quill
