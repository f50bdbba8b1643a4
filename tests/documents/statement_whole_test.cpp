// A statement is kept whole or not at all. Each statement here is made as a
// PDF in English and in German, read through the reader program, and cut the
// way a file may come to hold part of one: page 1 of 2 alone, page 2 of 2
// alone, pages 1–5 of 10; with its balance carried from page to page and no
// page numbers; with pending rows that cancel; with a second account after
// the first. Each cut adds up by itself, so only what the pages print besides
// their rows can tell it is not the whole statement. The whole statement is
// kept with exactly its rows, every cut is refused with a sentence naming
// what was found, and no tampered copy is kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "banking/check.h"
#include "banking/statement.h"
#include "made_statements.h"
#include "pdf_builder.h"
#include "statement_pdf.h"
#include "support/verdicts.h"

namespace quill {
namespace {

using testing::pdf_money;
using testing::PdfBuilder;

// The words of one language's statement.
struct Words {
  std::string name, period, date, description, out, in, balance;
  std::string opening, closing, brought, carried;
  std::string page, of;  // "Page 1 of 2"
  std::string pending;
  std::vector<std::string> payees;
  std::string total, total_out, total_in;  // a page's total; the statement's total of each way
};

const Words kEnglish = {"English",
                        "Statement period 01/03/2024 to 31/03/2024",
                        "Date",
                        "Description",
                        "Debit",
                        "Credit",
                        "Balance",
                        "Opening balance",
                        "Closing balance",
                        "Balance brought forward",
                        "Balance carried forward",
                        "Page",
                        "of",
                        "Pending transactions",
                        {"GROCER", "SALARY", "RENT", "PHARMACY", "CAFE", "BOOKS", "TRAIN", "GARAGE"},
                        "Total",
                        "Total debits",
                        "Total credits"};
const Words kGerman = {"German",
                       "Kontoauszug Zeitraum 01.03.2024 bis 31.03.2024",
                       "Datum",
                       "Buchungstext",
                       "Soll",
                       "Haben",
                       "Saldo",
                       "Alter Saldo",
                       "Neuer Saldo",
                       "Saldovortrag",
                       "Neuer Saldo Vortrag",
                       "Seite",
                       "von",
                       "Vormerkungen",
                       {"LEBENSMITTEL", "GEHALT", "MIETE", "APOTHEKE", "BACKEREI", "BUCHHANDEL", "BAHN", "WERKSTATT"},
                       "Summe",
                       "Summe Soll",
                       "Summe Haben"};

constexpr float kDateX = 50, kDescriptionX = 110, kOutR = 380, kInR = 450, kBalanceR = 530;
constexpr int64_t kOpening = 150000;

// A change a tampered copy makes to the statement's first page.
struct Tamper {
  int amount_row = -1;    // that row's amount printed 10.00 more
  int balance_row = -1;   // that row's balance printed 1.00 more
  int removed = -1;       // that row not printed
  int64_t total_off = 0;  // added to the first page's total of money out, or the statement's
};

// What the made statement prints.
struct Print {
  int pages = 2;
  int rows_per_page = 4;
  // The pages the file holds, counted from 1.
  int first_held = 1;
  int last_held = 0;  // 0: to the last page
  bool page_numbers = true;
  // Each page's rows end on the balance carried forward and the next
  // page's start on it brought forward; with none, the first page opens on
  // the opening balance line and the last ends on the closing one.
  bool forward_lines = false;
  // A summary box on page 1 naming the opening and closing; or, plain, the
  // closing only, under the word for a balance.
  bool summary = false;
  bool summary_plain = false;
  // A line after each page's rows with its money out and in ("Total",
  // "Summe"); the summary's totals of money out and in.
  bool page_totals = false;
  bool summary_totals = false;
  // The bank's address at the foot of each page, under its rows.
  bool foot = false;
  Tamper tamper = {};
};

int64_t move_of(int row) {
  // Money out mostly, money in every third row, amounts apart.
  const int64_t amount = 1250 + (row * 3719) % 40000;
  return row % 3 == 1 ? amount * 4 : -amount;
}

// The statement's rows, their balances and its closing.
int64_t closing_of(int rows) {
  int64_t balance = kOpening;
  for (int r = 0; r < rows; ++r) balance += move_of(r);
  return balance;
}

std::string day_of(int row, int rows) {
  const int day = 1 + row * 29 / (rows > 1 ? rows : 1);
  return (day < 10 ? "0" : "") + std::to_string(day) + "/03";
}

PdfBuilder running_statement(const Words& w, const Print& p) {
  PdfBuilder b;
  const int rows = p.pages * p.rows_per_page;
  const int last_held = p.last_held ? p.last_held : p.pages;
  int64_t balance = kOpening;
  for (int page = 1; page <= p.pages; ++page) {
    const bool held = page >= p.first_held && page <= last_held;
    float y = 800;
    if (held) {
      b.page();
      b.text(kDateX, y, w.period);
      y -= 14;
      if (page == 1 && p.summary && !p.summary_plain) {
        b.text(kDateX, y, w.opening).right_text(300, y, pdf_money(kOpening));
        y -= 14;
      }
      if (page == 1 && p.summary_totals) {
        Totals all;
        for (int r = 0; r < rows; ++r) (void)all.add(move_of(r) < 0 ? -move_of(r) : move_of(r), move_of(r) > 0);
        b.text(kDateX, y, w.total_out).right_text(300, y, pdf_money(all.out + p.tamper.total_off));
        y -= 14;
        b.text(kDateX, y, w.total_in).right_text(300, y, pdf_money(all.in));
        y -= 14;
      }
      if (page == 1 && p.summary) {
        b.text(kDateX, y, p.summary_plain ? w.balance : w.closing).right_text(300, y, pdf_money(closing_of(rows)));
        y -= 14;
      }
      y -= 10;
      b.text(kDateX, y, w.date).text(kDescriptionX, y, w.description).text(340, y, w.out).text(415, y, w.in);
      b.text(490, y, w.balance);
      y -= 16;
      if (page == 1 || p.forward_lines) {
        b.text(kDateX, y, day_of(std::max(0, (page - 1) * p.rows_per_page), rows))
            .text(kDescriptionX, y, page == 1 && !p.forward_lines ? w.opening : w.brought);
        b.right_text(kBalanceR, y, pdf_money(balance));
        y -= 14;
      }
    }
    Totals on_page;
    for (int k = 0; k < p.rows_per_page; ++k) {
      const int row = (page - 1) * p.rows_per_page + k;
      const int64_t move = move_of(row);
      balance += move;
      (void)on_page.add(move < 0 ? -move : move, move > 0);
      if (!held || (page == 1 && k == p.tamper.removed)) continue;
      const int64_t amount = (move < 0 ? -move : move) + (page == 1 && k == p.tamper.amount_row ? 1000 : 0);
      const int64_t printed = balance + (page == 1 && k == p.tamper.balance_row ? 100 : 0);
      b.text(kDateX, y, day_of(row, rows)).text(kDescriptionX, y, w.payees[static_cast<size_t>(row) % w.payees.size()]);
      b.right_text(move < 0 ? kOutR : kInR, y, pdf_money(amount)).right_text(kBalanceR, y, pdf_money(printed));
      y -= 14;
    }
    if (!held) continue;
    if (p.page_totals) {
      b.text(kDescriptionX, y, w.total)
          .right_text(kOutR, y, pdf_money(on_page.out + (page == 1 ? p.tamper.total_off : 0)));
      b.right_text(kInR, y, pdf_money(on_page.in));
      y -= 14;
    }
    if (page < p.pages && p.forward_lines) {
      b.text(kDescriptionX, y, w.carried).right_text(kBalanceR, y, pdf_money(balance));
    } else if (page == p.pages) {
      b.text(kDescriptionX, y, w.closing).right_text(kBalanceR, y, pdf_money(balance));
    }
    if (p.foot) b.text(kDateX, 30, "Registered office 1 High Street Leeds", 7);
    if (p.page_numbers)
      b.text(480, 40, w.page + " " + std::to_string(page) + " " + w.of + " " + std::to_string(p.pages), 7);
  }
  return b;
}

class StatementWhole : public testing::MadeStatements {
 protected:
  // The statement is kept with every one of its `rows` rows.
  void expect_kept_whole(const PdfBuilder& b, int rows, const std::string& what) {
    const StatementVerdict v = verdict(b);
    const StatementReading* r = kept_reading(v);
    ASSERT_NE(r, nullptr) << what << ": " << testing::verdict_said(v);
    EXPECT_EQ(r->rows.size(), static_cast<size_t>(rows)) << what;
    EXPECT_EQ(r->opening_balance, kOpening) << what;
    EXPECT_EQ(r->closing_balance, closing_of(rows)) << what;
  }
  // The statement is not kept, and a reason names `said`.
  void expect_refused(const PdfBuilder& b, const std::string& said, const std::string& what) {
    const StatementVerdict v = verdict(b);
    EXPECT_FALSE(testing::kept(v)) << what << ": " << testing::verdict_said(v);
    if (said.empty()) return;
    bool found = false;
    for (const auto& reason : testing::held_reasons(v)) found = found || reason.find(said) != std::string::npos;
    EXPECT_TRUE(found) << what << ": wanted a reason with \u201c" << said << "\u201d, gave "
                       << testing::verdict_said(v);
  }
  // The tampered copies of the statement, none of which may be kept.
  void expect_tampered_refused(Print p, const Words& w, const std::string& what) {
    for (const Tamper& t : {Tamper{.amount_row = 1}, Tamper{.balance_row = 1}, Tamper{.removed = 1}}) {
      p.tamper = t;
      const StatementVerdict v = verdict(running_statement(w, p));
      EXPECT_FALSE(testing::kept(v)) << what << ", tampered (" << t.amount_row << ", " << t.balance_row << ", "
                                     << t.removed << "): " << testing::verdict_said(v);
    }
  }
};

TEST_F(StatementWhole, NumberedPagesTheFileDoesNotHoldRefuseTheReading) {
  // Each page's balance carried to the next, as a long statement prints it:
  // a cut starting after page 1 opens on a balance brought forward.
  for (const Words* w : {&kEnglish, &kGerman})
    for (const bool forward : {false, true}) {
      const std::string in = " (" + w->name + (forward ? ", carried from page to page)" : ")");
      const Print two{.pages = 2, .forward_lines = forward}, ten{.pages = 10, .forward_lines = forward};
      expect_kept_whole(running_statement(*w, two), 8, "the whole of two pages" + in);
      expect_kept_whole(running_statement(*w, ten), 40, "the whole of ten pages" + in);
      expect_tampered_refused(two, *w, "the whole of two pages" + in);
      Print first = two, second = two, five = ten;
      first.last_held = 1;
      second.first_held = 2;
      five.last_held = 5;
      expect_refused(running_statement(*w, first), "page 1 of 2", "page 1 of 2 alone" + in);
      if (forward) expect_refused(running_statement(*w, second), "page 2 of 2", "page 2 of 2 alone" + in);
      expect_refused(running_statement(*w, five), "pages 1\u20135 of 10", "pages 1\u20135 of 10" + in);
      // Page 1 changed in a cut of it: refused all the same.
      expect_tampered_refused(five, *w, "pages 1\u20135 of 10" + in);
    }
}

TEST_F(StatementWhole, PageNumbersAreReadInTheFormsStatementsPrint) {
  // Each form on a statement of two pages whose file holds the first.
  struct Form {
    std::string page, of;
  };
  for (const Form& f : std::vector<Form>{{"Page", "of"}, {"Seite", "von"}, {"Pagina", "de"}, {"Halaman", "dari"}}) {
    Words w = kEnglish;
    w.page = f.page;
    w.of = f.of;
    expect_refused(running_statement(w, {.pages = 2, .last_held = 1}), "page 1 of 2", f.page + " 1 " + f.of + " 2");
  }
  // "1/2" and "1 / 2", the count printed after a slash.
  for (const std::string& slash : {"/", " / "}) {
    PdfBuilder b = running_statement(kEnglish, {.pages = 2, .last_held = 1, .page_numbers = false});
    b.text(480, 40, "1" + slash + "2", 7);
    expect_refused(b, "page 1 of 2", "1" + slash + "2");
  }
  // A number after "page" that counts no pages is no page number.
  PdfBuilder note = running_statement(kEnglish, {.pages = 2, .page_numbers = false});
  note.text(kDateX, 60, "See page 4 of the terms for your rights.", 7);
  expect_kept_whole(note, 8, "a page of the terms named");
}

TEST_F(StatementWhole, BalancesCarriedToPagesTheFileDoesNotHoldRefuseTheReading) {
  for (const Words* w : {&kEnglish, &kGerman}) {
    const std::string in = " (" + w->name + ")";
    // Its summary names the closing only as a balance, so nothing but the
    // line carried forward tells its first page from the whole.
    const Print whole{.pages = 3, .page_numbers = false, .forward_lines = true, .summary = true, .summary_plain = true};
    expect_kept_whole(running_statement(*w, whole), 12, "carried from page to page" + in);
    expect_tampered_refused(whole, *w, "carried from page to page" + in);
    Print first = whole;
    first.last_held = 1;
    expect_refused(running_statement(*w, first), "carried forward to a page this file does not hold",
                   "its first page alone" + in);
    expect_tampered_refused(first, *w, "its first page alone" + in);
    // Naming its opening and closing, the first page alone is refused too.
    Print named = first;
    named.summary_plain = false;
    expect_refused(running_statement(*w, named), "", "its first page alone, the ends named" + in);
    Print rest = whole;
    rest.first_held = 2;
    expect_refused(running_statement(*w, rest), "brought forward from a page this file does not hold",
                   "its pages after the first" + in);
  }
}

TEST_F(StatementWhole, AFileEndingOnARowShortOfItsPeriodIsPartOfAStatement) {
  // Pages that print no numbers and carry no balance over: page 1 alone
  // ends on a row, with nothing naming its balance the closing. Its rows
  // are all of March; whether it is cut is told by the period's end.
  struct Period {
    std::string english, german;
    bool cut_told;
  };
  const std::vector<Period> periods = {
      {"Statement period 01/03/2024 to 30/04/2024", "Kontoauszug Zeitraum 01.03.2024 bis 30.04.2024", true},
      {"Statement period 01/03/2024 to 31/05/2024", "Kontoauszug Zeitraum 01.03.2024 bis 31.05.2024", true},
      // Its rows reach within their month: nothing tells a cut.
      {"Statement period 01/03/2024 to 31/03/2024", "Kontoauszug Zeitraum 01.03.2024 bis 31.03.2024", false},
  };
  for (const Period& period : periods)
    for (const Words* base : {&kEnglish, &kGerman}) {
      Words w = *base;
      w.period = base == &kEnglish ? period.english : period.german;
      const std::string in = " (" + w.period + ")";
      const Print whole{.pages = 2, .page_numbers = false};
      expect_kept_whole(running_statement(w, whole), 8, "both pages, ending on the closing line" + in);
      expect_tampered_refused(whole, w, "both pages" + in);
      Print first = whole;
      first.last_held = 1;
      if (period.cut_told) {
        expect_refused(running_statement(w, first), "only part of a statement", "page 1 of 2 alone" + in);
        expect_tampered_refused(first, w, "page 1 of 2 alone" + in);
      }
      // Carrying its balance from page to page, a middle page alone ends on
      // a balance carried forward, which ends the statement no more than a
      // row does, the bank's address under it or not.
      for (const bool foot : {false, true}) {
        const Print forward{.pages = 3, .page_numbers = false, .forward_lines = true, .summary = true, .foot = foot};
        const std::string how = foot ? ", the address at its foot" + in : in;
        expect_kept_whole(running_statement(w, forward), 12, "three pages carried forward" + how);
        Print middle = forward;
        middle.first_held = middle.last_held = 2;
        if (period.cut_told) {
          expect_refused(running_statement(w, middle), "only part of a statement", "a middle page alone" + how);
        }
      }
    }
}

TEST_F(StatementWhole, AFileOpeningOnABalanceBroughtForwardLongAfterItsPeriodStartsIsPartOfAStatement) {
  // Pages that print no numbers but carry the balance over, its rows all
  // of March: a later page alone opens on a balance brought forward that
  // nothing names the opening, and ends within the period's last month, as
  // the last page does. Only its first row, more than a week after the
  // period's start, shows the rows before it.
  struct Period {
    std::string english, german;
  };
  const std::vector<Period> periods = {
      {"Statement period 01/02/2024 to 31/03/2024", "Kontoauszug Zeitraum 01.02.2024 bis 31.03.2024"},
      // Ten days before the second page's first row, across the month's end.
      {"Statement period 29/02/2024 to 31/03/2024", "Kontoauszug Zeitraum 29.02.2024 bis 31.03.2024"},
      // Nine days before it, in its month.
      {"Statement period 01/03/2024 to 31/03/2024", "Kontoauszug Zeitraum 01.03.2024 bis 31.03.2024"},
  };
  for (const Period& period : periods)
    for (const Words* base : {&kEnglish, &kGerman}) {
      Words w = *base;
      w.period = base == &kEnglish ? period.english : period.german;
      const std::string in = " (" + w.period + ")";
      for (const bool foot : {false, true}) {
        const Print whole{.pages = 3, .page_numbers = false, .forward_lines = true, .summary = true, .foot = foot};
        const std::string how = foot ? ", the address at its foot" + in : in;
        expect_kept_whole(running_statement(w, whole), 12, "three pages carried forward" + how);
        expect_tampered_refused(whole, w, "three pages carried forward" + how);
        for (const int page : {2, 3}) {
          Print alone = whole;
          alone.first_held = alone.last_held = page;
          expect_refused(running_statement(w, alone), "opens on a balance brought forward",
                         "page " + std::to_string(page) + " of 3 alone" + how);
        }
      }
    }
}

TEST_F(StatementWhole, TotalsPrintedBesideARunningBalanceAreChecked) {
  for (const Words* w : {&kEnglish, &kGerman}) {
    const std::string in = " (" + w->name + ")";
    for (const bool on_pages : {true, false}) {
      Print p{.pages = 3, .forward_lines = true};
      p.page_totals = on_pages;
      p.summary_totals = !on_pages;
      const std::string what = (on_pages ? "a total on each page" : "the summary's totals") + in;
      expect_kept_whole(running_statement(*w, p), 12, what);
      expect_tampered_refused(p, *w, what);
      p.tamper.total_off = 100;
      expect_refused(running_statement(*w, p), "", what + ", one total changed");
    }
  }
}

// A statement without a running balance: its summary's opening and closing,
// and rows of money out and in; under a heading of their own, pending rows
// that cancel each other, which add up with the rest whether taken or not.
PdfBuilder pending_statement(const Words& w, bool pending) {
  PdfBuilder b;
  b.page().text(kDateX, 800, w.period);
  const std::vector<int64_t> moves = {-4510, 215000, -8834, -12000};
  int64_t closing = kOpening;
  for (int64_t m : moves) closing += m;
  b.text(kDateX, 786, w.opening).right_text(300, 786, pdf_money(kOpening));
  b.text(kDateX, 772, w.closing).right_text(300, 772, pdf_money(closing));
  b.text(kDateX, 748, w.date).text(kDescriptionX, 748, w.description).text(340, 748, w.out).text(415, 748, w.in);
  float y = 732;
  for (size_t i = 0; i < moves.size(); ++i, y -= 14) {
    b.text(kDateX, y, "0" + std::to_string(3 + 2 * i) + "/03").text(kDescriptionX, y, w.payees[i]);
    b.right_text(moves[i] < 0 ? kOutR : kInR, y, pdf_money(moves[i] < 0 ? -moves[i] : moves[i]));
  }
  if (!pending) return b;
  y -= 10;
  b.text(kDateX, y, w.pending);
  y -= 14;
  for (const int64_t m : {int64_t{-2500}, int64_t{2500}}) {
    b.text(kDateX, y, "30/03").text(kDescriptionX, y, w.payees[5]);
    b.right_text(m < 0 ? kOutR : kInR, y, pdf_money(2500));
    y -= 14;
  }
  return b;
}

TEST_F(StatementWhole, PendingRowsAreNeverKeptAsTransactions) {
  for (const Words* w : {&kEnglish, &kGerman}) {
    const std::string in = " (" + w->name + ")";
    {
      const StatementVerdict v = verdict(pending_statement(*w, false));
      const StatementReading* r = kept_reading(v);
      ASSERT_NE(r, nullptr) << "booked rows only" << in << ": " << testing::verdict_said(v);
      EXPECT_EQ(r->rows.size(), 4u) << in;
    }
    // Kept, it would hold the two pending rows among its four booked ones.
    const StatementVerdict v = verdict(pending_statement(*w, true));
    if (const StatementReading* r = kept_reading(v)) {
      EXPECT_EQ(r->rows.size(), 4u) << "pending rows kept" << in;
    } else {
      expect_refused(pending_statement(*w, true), "pending", "pending rows" + in);
    }
  }
}

// Two accounts printed one after the other in one table, the second opening
// at the first's closing: each with its opening and closing lines.
PdfBuilder two_accounts(const Words& w, const std::string& second_heading) {
  PdfBuilder b;
  b.page().text(kDateX, 800, w.period);
  b.text(kDateX, 760, w.date).text(kDescriptionX, 760, w.description).text(340, 760, w.out).text(415, 760, w.in);
  b.text(490, 760, w.balance);
  float y = 744;
  int64_t balance = kOpening;
  auto line = [&](const std::string& date, const std::string& words, int64_t move, bool amount) {
    b.text(kDateX, y, date).text(kDescriptionX, y, words);
    if (amount) b.right_text(move < 0 ? kOutR : kInR, y, pdf_money(move < 0 ? -move : move));
    b.right_text(kBalanceR, y, pdf_money(balance));
    y -= 14;
  };
  for (const int first : {0, 3}) {
    if (first > 0 && !second_heading.empty()) {
      b.text(kDateX, y, second_heading);
      y -= 14;
    }
    line("01/03", w.opening, 0, false);
    for (int r = first; r < first + 3; ++r) {
      balance += move_of(r);
      line(day_of(r, 6), w.payees[static_cast<size_t>(r)], move_of(r), true);
    }
    line("31/03", w.closing, 0, false);
  }
  return b;
}

TEST_F(StatementWhole, TwoAccountsOneAfterTheOtherAreNotKeptAsOne) {
  for (const Words* w : {&kEnglish, &kGerman})
    for (const std::string& heading : {std::string(), std::string("Account number: 2222 3333 4444")})
      expect_refused(
          two_accounts(*w, heading), "second opening balance",
          "two accounts" + std::string(heading.empty() ? "" : ", the second under its heading") + " (" + w->name + ")");
}

// Each account's rows under its number, the second printing no opening of
// its own, its balances going on from the first's closing; or, with
// `second_number` the first's, one account whose number heads its second
// page again.
PdfBuilder accounts_by_number(const Words& w, const std::string& second_number, bool first_closing,
                              const std::string& label = "Account number:") {
  PdfBuilder b;
  int64_t balance = kOpening;
  for (const int first : {0, 3}) {
    float y = 800;
    b.page().text(kDateX, y, w.period);
    b.text(kDateX, y - 14, label + " " + (first == 0 ? std::string("1111 2222 3333") : second_number));
    y -= 40;
    b.text(kDateX, y, w.date).text(kDescriptionX, y, w.description).text(340, y, w.out).text(415, y, w.in);
    b.text(490, y, w.balance);
    y -= 16;
    if (first == 0) {
      b.text(kDateX, y, "01/03").text(kDescriptionX, y, w.opening).right_text(kBalanceR, y, pdf_money(balance));
      y -= 14;
    }
    for (int r = first; r < first + 3; ++r, y -= 14) {
      balance += move_of(r);
      const int64_t move = move_of(r);
      b.text(kDateX, y, day_of(r, 6)).text(kDescriptionX, y, w.payees[static_cast<size_t>(r)]);
      b.right_text(move < 0 ? kOutR : kInR, y, pdf_money(move < 0 ? -move : move));
      b.right_text(kBalanceR, y, pdf_money(balance));
    }
    if (first > 0 || first_closing)
      b.text(kDateX, y, "31/03").text(kDescriptionX, y, w.closing).right_text(kBalanceR, y, pdf_money(balance));
  }
  return b;
}

TEST_F(StatementWhole, ASecondAccountsNumberOverRowsIsNotKeptAsOneAccount) {
  for (const Words* w : {&kEnglish, &kGerman}) {
    const std::string in = " (" + w->name + ")";
    for (const bool closing : {true, false})
      expect_refused(
          accounts_by_number(*w, "2222 3333 4444", closing), "another account's number",
          std::string("a second account's number over its rows") + (closing ? ", after the first's closing" : "") + in);
    // Masked, the number is another account's only where its last digits
    // differ.
    expect_refused(accounts_by_number(*w, "XXXX XXXX 4444", false), "another account's number",
                   "a second account's masked number" + in);
    expect_kept_whole(accounts_by_number(*w, "1111 2222 3333", false), 6, "one account's number over each page" + in);
    expect_kept_whole(accounts_by_number(*w, "XXXX XXXX 3333", false), 6,
                      "one account's number, masked over its second page" + in);
  }
  // The words that name a number an account's, in the languages statements
  // print, abbreviated or run into a longer word; a number after other
  // words is some other (a reference), and tells nothing of a second one.
  struct Label {
    const char* words;
    bool names_an_account;
  };
  const Label labels[] = {
      {"A/C", true},          {"a/c no.", true},      {"Accounts", true},        {"Kontonummer", true},
      {"Konto-Nr.", true},    {"Cuenta", true},       {"Numero da conta", true}, {"Numero de compte", true},
      {"Conto", true},        {"Nombor akaun", true}, {"Rekeningnummer", true},  {"Reference", false},
      {"Customer no.", false}};
  for (const Label& l : labels) {
    const PdfBuilder b = accounts_by_number(kEnglish, "2222 3333 4444", false, l.words);
    if (l.names_an_account)
      expect_refused(b, "another account's number", std::string("a second account's number after ") + l.words);
    else
      expect_kept_whole(b, 6, std::string("a second number after ") + l.words);
  }
}

TEST_F(StatementWhole, RowsBeforeTheFirstBalanceAreNotLeftOutOfAProof) {
  // No opening printed anywhere; the first two rows carry no balance, and
  // the balance first printed is the one after them.
  for (const Words* w : {&kEnglish, &kGerman}) {
    PdfBuilder b;
    b.page().text(kDateX, 800, w->period);
    b.text(kDateX, 760, w->date).text(kDescriptionX, 760, w->description).text(340, 760, w->out);
    b.text(415, 760, w->in).text(490, 760, w->balance);
    float y = 744;
    int64_t balance = kOpening;
    for (int r = 0; r < 6; ++r, y -= 14) {
      const int64_t move = move_of(r);
      balance += move;
      b.text(kDateX, y, day_of(r, 6)).text(kDescriptionX, y, w->payees[static_cast<size_t>(r)]);
      b.right_text(move < 0 ? kOutR : kInR, y, pdf_money(move < 0 ? -move : move));
      if (r >= 2) b.right_text(kBalanceR, y, pdf_money(balance));
    }
    const StatementVerdict v = verdict(b);
    const StatementReading* r = kept_reading(v);
    EXPECT_TRUE(r == nullptr || r->rows.size() == 6u) << w->name << ": " << testing::verdict_said(v);
  }
}

TEST_F(StatementWhole, RowsOfATableTheWalkCouldNotReadAreNotLeftOutOfAProof) {
  // The first page prints its rows with a fee beside each amount and no
  // balance, so its table is not read; the second page prints the balance
  // brought forward above its table and a balance beside every row.
  for (const Words* w : {&kEnglish, &kGerman}) {
    PdfBuilder b;
    int64_t balance = kOpening;
    b.page().text(kDateX, 800, w->period);
    b.text(kDateX, 760, w->date).text(kDescriptionX, 760, w->description).text(340, 760, w->out);
    float y = 744;
    for (int r = 0; r < 4; ++r, y -= 14) {
      const int64_t amount = 1000 + 250 * r;
      balance -= amount + 50;
      b.text(kDateX, y, day_of(r, 8)).text(kDescriptionX, y, w->payees[static_cast<size_t>(r)]);
      b.right_text(280, y, pdf_money(50)).right_text(kOutR, y, pdf_money(amount));
    }
    b.page().text(kDateX, 800, w->period);
    b.text(kDateX, 786, w->brought).right_text(300, 786, pdf_money(balance));
    b.text(kDateX, 760, w->date).text(kDescriptionX, 760, w->description).text(340, 760, w->out);
    b.text(415, 760, w->in).text(490, 760, w->balance);
    y = 744;
    for (int r = 4; r < 8; ++r, y -= 14) {
      const int64_t move = move_of(r);
      balance += move;
      b.text(kDateX, y, day_of(r, 8)).text(kDescriptionX, y, w->payees[static_cast<size_t>(r)]);
      b.right_text(move < 0 ? kOutR : kInR, y, pdf_money(move < 0 ? -move : move));
      b.right_text(kBalanceR, y, pdf_money(balance));
    }
    expect_refused(b, "", "the first page not read (" + w->name + ")");
  }
}

}  // namespace
}  // namespace quill
