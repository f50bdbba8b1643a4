// Statement PDFs made by the tests for what a verdict may say of them: a
// running-balance table printed from its moves in any money format, pages
// laid out from a heading, a summary and the table's lines as printed, and
// the layouts a verdict may get wrong: two statements in one file, cards
// whose balance is owed (with a currency note under a purchase, or two
// closing figures), two accounts in one file, and genuine layouts the reader
// may fail to read (a closing line in unknown words, amounts without a
// leading zero, cents wrapped onto the next line, a table cut into one-line
// pieces, a marker after the summary's figures, a row printing money out and
// in, a savings account with no transactions). Each prints the changes a
// tampered copy makes (one amount, one balance, one row removed, the closing
// changed).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "documents/pdf_builder.h"
#include "documents/statement_facts_pdf.h"

namespace quill::testing {

// How a money figure is printed, from signed cents.
using MoneyFormat = std::function<std::string(int64_t)>;

// Groups of three digits split by `thousands`, cents after `decimal`, a
// leading "-" below zero: "2,410.55", "-1.000,00".
inline std::string grouped_money(int64_t cents, char thousands = ',', char decimal = '.') {
  const bool negative = cents < 0;
  const uint64_t m = negative ? static_cast<uint64_t>(-(cents + 1)) + 1 : static_cast<uint64_t>(cents);
  std::string units = std::to_string(m / 100);
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    if (i && (units.size() - i) % 3 == 0) out.push_back(thousands);
    out.push_back(units[i]);
  }
  char tail[8];
  std::snprintf(tail, sizeof tail, "%c%02u", decimal, static_cast<unsigned>(m % 100));
  return (negative ? "-" : "") + out + tail;
}
inline std::string german_money(int64_t cents) {
  return grouped_money(cents, '.', ',');
}
// Grouped the Indian way: the last three digits, then groups of two
// ("3,70,000.00").
inline std::string indian_money(int64_t cents) {
  const bool negative = cents < 0;
  const int64_t m = negative ? -cents : cents;
  const std::string units = std::to_string(m / 100);
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const size_t left = units.size() - i;  // digits from here to the end
    if (i && (left == 3 || (left > 3 && (left - 3) % 2 == 0))) out.push_back(',');
    out.push_back(units[i]);
  }
  char tail[8];
  std::snprintf(tail, sizeof tail, ".%02d", static_cast<int>(m % 100));
  return (negative ? "-" : "") + out + tail;
}

// Where the made running-balance tables print their columns.
inline constexpr float kRunDateX = 50, kRunDescriptionX = 110, kRunOutR = 380, kRunInR = 450, kRunBalanceR = 530;

// One transaction of a running-balance table.
struct Move {
  std::string date;
  std::string description;
  int64_t cents;  // positive in, negative out
  // Lines printed under the row, left of the money columns (a note).
  std::vector<PrintedLine> under = {};
};

// Where a table's last line prints its closing figure, and under what words.
struct Closing {
  std::string date;   // empty for none
  std::string words;  // empty: no closing line
  float right = kRunBalanceR;
};

// The lines of a running-balance table leading from `opening`: a bare
// balance line (`brought` after `brought_date`), one line per move with its
// amount in the money-out or money-in column and the balance after it, then
// the closing line. `closing` answers the balance the rows lead to (before a
// tampered closing).
inline std::vector<PrintedLine> running_lines(int64_t opening, const std::vector<Move>& moves, const Tamper& t,
                                              const MoneyFormat& money, const std::string& brought_date,
                                              const std::string& brought, const Closing& close, int64_t* closing,
                                              const MoneyFormat& amount_money = {}) {
  const MoneyFormat& amounts = amount_money ? amount_money : money;
  std::vector<PrintedLine> lines;
  if (!brought.empty())
    lines.push_back({{kRunDateX, brought_date}, {kRunDescriptionX, brought}, {kRunBalanceR, money(opening), true}});
  int64_t balance = opening;
  for (size_t i = 0; i < moves.size(); ++i) {
    const Move& m = moves[i];
    balance += m.cents;
    if (static_cast<int>(i) == t.removed) continue;
    const int64_t amount =
        (m.cents < 0 ? -m.cents : m.cents) + (static_cast<int>(i) == t.amount_row ? t.amount_off : 0);
    // Without a closing line the last row's balance is the closing one.
    const bool last = i + 1 == moves.size() && close.words.empty();
    const int64_t printed =
        balance + (static_cast<int>(i) == t.balance_row ? t.balance_off : 0) + (last ? t.closing_off : 0);
    lines.push_back({{kRunDateX, m.date},
                     {kRunDescriptionX, m.description},
                     {m.cents < 0 ? kRunOutR : kRunInR, amounts(amount), true},
                     {kRunBalanceR, money(printed), true}});
    for (const auto& u : m.under) lines.push_back(u);
  }
  if (closing) *closing = balance;
  if (!close.words.empty())
    lines.push_back({{kRunDateX, close.date},
                     {kRunDescriptionX, close.words},
                     {close.right, money(balance + t.closing_off), true}});
  return lines;
}

// A page of a statement: heading lines, then summary lines (label and
// figure), then the table's column heads and its lines.
struct PageLayout {
  std::vector<std::string> heading;
  std::vector<std::pair<std::string, std::string>> summary;
  std::vector<std::string> heads = {"Date", "Description", "Debit", "Credit", "Balance"};
  std::vector<PrintedLine> lines;
  float step = 14;
  // Lines printed below the table, apart from it (a box of another account,
  // say): label and figure, as the summary's.
  std::vector<std::pair<std::string, std::string>> after = {};
};

inline void print_page(PdfBuilder& b, const PageLayout& p) {
  b.page();
  float y = 800;
  for (const auto& h : p.heading) {
    b.text(kRunDateX, y, h);
    y -= 14;
  }
  for (const auto& [label, figure] : p.summary) {
    b.text(kRunDateX, y, label);
    if (!figure.empty()) b.right_text(300, y, figure);
    y -= 14;
  }
  y -= 10;
  static const float kHeadX[] = {kRunDateX, kRunDescriptionX, 340, 415, 490};
  for (size_t i = 0; i < p.heads.size() && i < 5; ++i)
    if (!p.heads[i].empty()) b.text(kHeadX[i], y, p.heads[i]);
  y -= 16;
  print_lines(b, y, p.lines, p.step);
  y -= p.step * static_cast<float>(p.lines.size()) + 24;
  for (const auto& [label, figure] : p.after) {
    b.text(kRunDateX, y, label);
    if (!figure.empty()) b.right_text(300, y, figure);
    y -= 14;
  }
}

inline PdfBuilder pages_pdf(const std::vector<PageLayout>& pages) {
  PdfBuilder b;
  for (const auto& p : pages) print_page(b, p);
  return b;
}

// Grouped figures, the way most of the made statements print them.
inline std::string printed_money(int64_t cents) {
  return grouped_money(cents);
}

// ---------------------------------------------------------------------------
// Layouts, each printing the changes a Tamper asks for.

inline const std::vector<std::string> kMarchHeading = {"Statement period 01/03/2024 to 31/03/2024",
                                                       "Account number: 3300 1100 2299"};

// A one-account running-balance statement of March 2024 opening at `opening`
// with a brought-forward line, its balances grouped ("2,410.55").
inline PageLayout march_page(int64_t opening, const std::vector<Move>& moves, const Tamper& t,
                             const MoneyFormat& amounts = {}, const Closing& close = {}) {
  PageLayout p;
  p.heading = kMarchHeading;
  p.lines =
      running_lines(opening, moves, t, printed_money, "01/03", "Balance brought forward", close, nullptr, amounts);
  return p;
}

// Two statements of one account in one file: February 2025 (2,410.55 to
// 4,755.46), then March 2025 (4,755.46 to 7,673.61), each with its period,
// its opening and closing balances and a table from brought forward to
// carried forward. The tampered copy changes March.
inline const std::vector<Move> kFebruary = {
    {"03/02", "SALARY ACME LTD", 285000}, {"10/02", "RENT", -31240}, {"21/02", "GROCER", -19269}};
inline const std::vector<Move> kMarch = {
    {"03/03", "SALARY ACME LTD", 285000}, {"14/03", "CAFE", -4520}, {"25/03", "REFUND", 11335}};
inline constexpr int64_t kFebruaryOpening = 241055;

inline PageLayout month_statement(const std::string& period, int64_t opening, const std::vector<Move>& moves,
                                  const Tamper& t, const std::string& first, const std::string& last, bool opening_line,
                                  bool closing_line, int64_t* closing) {
  PageLayout p;
  p.heading = {period, "Account number: 2211 3344 5566"};
  int64_t reached = 0;
  p.lines = running_lines(opening, moves, t, printed_money, first, "Balance brought forward",
                          {last, "Balance carried forward"}, &reached);
  if (opening_line) p.summary.push_back({"Opening balance", printed_money(opening)});
  if (closing_line) p.summary.push_back({"Closing balance", printed_money(reached + t.closing_off)});
  if (closing) *closing = reached;
  return p;
}

inline PdfBuilder two_statements(const Tamper& t) {
  int64_t february = 0;
  PageLayout feb = month_statement("Statement period 01/02/2025 to 28/02/2025", kFebruaryOpening, kFebruary, {},
                                   "01/02", "28/02", true, true, &february);
  PageLayout mar = month_statement("Statement period 01/03/2025 to 31/03/2025", february, kMarch, t, "01/03", "31/03",
                                   true, true, nullptr);
  return pages_pdf({feb, mar});
}

// One opening and one closing, but each page under a period of its own.
inline PdfBuilder two_periods(const Tamper& t) {
  int64_t february = 0;
  PageLayout feb = month_statement("Statement period 01/02/2025 to 28/02/2025", kFebruaryOpening, kFebruary, {},
                                   "01/02", "28/02", true, false, &february);
  PageLayout mar = month_statement("Statement period 01/03/2025 to 31/03/2025", february, kMarch, t, "01/03", "31/03",
                                   false, true, nullptr);
  mar.heading.pop_back();
  return pages_pdf({feb, mar});
}

// February's period, and rows dated in March after February's.
inline PdfBuilder rows_after_period(const Tamper& t) {
  std::vector<Move> moves = kFebruary;
  moves.push_back({"03/03", "SALARY ACME LTD", 285000});
  moves.push_back({"14/03", "CAFE", -4520});
  return pages_pdf({month_statement("Statement period 01/02/2025 to 28/02/2025", kFebruaryOpening, moves, t, "01/02",
                                    "", true, true, nullptr)});
}

// A card statement: the balance owed before, charges printed bare and
// credits marked "CR" in one amount column, and a running balance beside
// them when `running`. The summary prints the previous balance (changed by a
// Tamper's balance_off when there is no running balance) and each closing
// label with the balance the rows lead to, moved by its own offset and the
// Tamper's closing_off.
struct CardMove {
  std::string date;
  std::string description;
  int64_t cents;  // a charge raises what is owed; below zero a credit
  std::vector<PrintedLine> under = {};
};

inline PdfBuilder card_pdf(int64_t previous, const std::vector<CardMove>& moves, const Tamper& t, bool running,
                           const std::vector<std::pair<std::string, int64_t>>& closings = {{"New Balance", 0}}) {
  const float amount_r = running ? kRunInR : kRunBalanceR;
  PageLayout p;
  p.heading = {"Credit Card Statement", "Statement period 16 April 2019 to 15 May 2019",
               "Account number 4929 1234 5678 9012"};
  p.heads = {"Date", "Description", "", running ? "Amount" : "", running ? "Balance" : "Amount"};
  if (running)
    p.lines.push_back({{kRunDateX, "16 Apr"},
                       {kRunDescriptionX, "BALANCE FROM LAST STATEMENT"},
                       {kRunBalanceR, printed_money(previous), true}});
  int64_t owed = previous;
  for (size_t i = 0; i < moves.size(); ++i) {
    const CardMove& m = moves[i];
    owed += m.cents;
    if (static_cast<int>(i) == t.removed) continue;
    const int64_t amount =
        (m.cents < 0 ? -m.cents : m.cents) + (static_cast<int>(i) == t.amount_row ? t.amount_off : 0);
    PrintedLine line = {{kRunDateX, m.date},
                        {kRunDescriptionX, m.description},
                        {amount_r, printed_money(amount) + (m.cents < 0 ? "CR" : ""), true}};
    if (running) {
      const int64_t printed = owed + (static_cast<int>(i) == t.balance_row ? t.balance_off : 0) +
                              (i + 1 == moves.size() ? t.closing_off : 0);
      line.push_back({kRunBalanceR, printed_money(printed), true});
    }
    // A credit's marker sticks out past the bare amounts' right edge.
    if (m.cents < 0) line[2].x += PdfBuilder::text_width("CR", 9);
    p.lines.push_back(line);
    for (const auto& u : m.under) p.lines.push_back(u);
  }
  p.summary.push_back({"Previous Balance", printed_money(previous + (running ? 0 : t.balance_off))});
  for (const auto& [label, off] : closings) p.summary.push_back({label, printed_money(owed + off + t.closing_off)});
  p.summary.push_back({"Credit Limit", "3,000.00"});
  return pages_pdf({p});
}

// A foreign-currency note printed under a card purchase, its figure amid
// the words and `column` (0.00, or a rate) in the amount column.
inline std::vector<PrintedLine> currency_note(const std::string& column, float right) {
  return {{{kRunDescriptionX, "##3045"}, {150, "206.16"}, {185, "US DOLLAR"}, {right, column, true}}};
}

// A current account, then a savings account whose rows open on a
// brought-forward balance of its own: on a page of its own, or with
// `one_page` under the current account's rows in the same table, after a
// line naming it. The tampered copy changes the savings account.
inline PdfBuilder two_accounts(const Tamper& t, bool one_page = false) {
  PageLayout current =
      march_page(100000, {{"04/03", "CAFE", -450}, {"08/03", "SALARY", 250000}, {"12/03", "GROCER", -6230}}, {}, {},
                 {"31/03", "Balance carried forward"});
  const std::string name = "Savings account number: 9988 7766 5544";
  const std::vector<PrintedLine> rows =
      running_lines(300000, {{"15/03", "TRANSFER FROM CURRENT", 50000}, {"28/03", "INTEREST", 1234}}, t, printed_money,
                    "01/03", "Balance brought forward", {"31/03", "Balance carried forward"}, nullptr);
  if (one_page) {
    current.lines.push_back({{kRunDescriptionX, name}});
    current.lines.insert(current.lines.end(), rows.begin(), rows.end());
    return pages_pdf({current});
  }
  PageLayout savings;
  savings.heading = {name};
  savings.lines = rows;
  return pages_pdf({current, savings});
}

// A closing line in words the reader does not know, under the last row, its
// figure in the balance column or at `right`.
inline const std::vector<Move> kGerman = {{"04.03.2024", "MIETE", -85000},
                                          {"08.03.2024", "GEHALT", 120000},
                                          {"15.03.2024", "STROM", -11208},
                                          {"20.03.2024", "KARTENZAHLUNG", -50000}};

inline PdfBuilder neuer_saldo_pdf(const Tamper& t, float right) {
  PageLayout p;
  p.heading = {"Kontoauszug 01.03.2024 - 31.03.2024", "Konto 5566 7788 99"};
  p.heads = {"Datum", "Buchungstext", "Soll", "Haben", "Saldo"};
  p.lines = running_lines(-15000, kGerman, t, german_money, "01.03.2024", "Saldovortrag", {"", "Neuer Saldo", right},
                          nullptr);
  return pages_pdf({p});
}

// Amounts below one printed without a leading zero (".50"); a changed
// amount is changed by ten cents, so that it stays below one.
inline std::string bare_cents(int64_t cents) {
  return cents < 100 ? "." + std::string(cents < 10 ? "0" : "") + std::to_string(cents) : printed_money(cents);
}

inline PdfBuilder bare_cents_pdf(const Tamper& t) {
  Tamper small = t;
  if (small.amount_off) small.amount_off = 10;
  return pages_pdf(
      {march_page(200000, {{"02/03", "PARKING", -50}, {"05/03", "SALARY", 150000}, {"09/03", "BUS FARE", -75}}, small,
                  bare_cents)});
}

// A deposit's cents wrapped onto the next line: "2,50,000." then "00".
inline PdfBuilder wrapped_cents_pdf(const Tamper& t) {
  PageLayout p;
  p.heading = {"Statement of account for the period 01/03/2024 to 31/03/2024", "Account No: 5021 0000 4455"};
  p.heads = {"Date", "Narration", "Withdrawal", "Deposit", "Balance"};
  const std::vector<Move> moves = {{"05/03/2024", "SALARY CREDIT", 25000000},
                                   {"10/03/2024", "RENT", -4500000},
                                   {"18/03/2024", "GROCERIES", -345050}};
  for (auto& line : running_lines(12000000, moves, t, indian_money, "01/03/2024", "OPENING BALANCE", {}, nullptr)) {
    p.lines.push_back(line);
    if (line.size() < 3 || line[1].text != "SALARY CREDIT") continue;
    std::string& figure = p.lines.back()[2].text;
    const std::string cents = figure.substr(figure.size() - 2);
    figure.resize(figure.size() - 2);
    p.lines.back()[2].x -= PdfBuilder::text_width(cents, 9);
    p.lines.push_back({{kRunInR, cents, true}});
  }
  return pages_pdf({p});
}

// A table cut into one-line pieces by a line across the page under each row.
inline std::vector<PrintedLine> across_the_page() {
  std::string s = "Paid by card ending 4321 at the terminal named on the line above";
  while (kRunDescriptionX + PdfBuilder::text_width(s, 9) < kRunBalanceR + 30) s += " ref 000123";
  return {{{kRunDescriptionX, s}}};
}

// With `from_first` the line runs under the brought-forward line too, so
// that no piece holds more than one line.
inline PdfBuilder cut_into_pieces_pdf(const Tamper& t, bool from_first = false) {
  PageLayout p = march_page(100000,
                            {{"04/03", "CAFE ROMA", -450, across_the_page()},
                             {"08/03", "SALARY", 250000, across_the_page()},
                             {"12/03", "GROCER", -6230, across_the_page()},
                             {"20/03", "RENT", -90000, across_the_page()}},
                            t);
  if (from_first) p.lines.insert(p.lines.begin() + 1, across_the_page().front());
  return pages_pdf({p});
}

// A "+" or "CR" printed after the balances' figures in the summary, apart
// from them (a leading space) or on them.
inline PdfBuilder summary_marker_pdf(const std::string& marker, const Tamper& t) {
  const std::vector<PlainRowPrinted> rows = {
      {"03/02", "DEPOSIT", 6000}, {"10/02", "WITHDRAWAL", -3000}, {"20/02", "DEPOSIT", 9000}};
  std::vector<PlainRowPrinted> printed;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (static_cast<int>(i) == t.removed) continue;
    printed.push_back(rows[i]);
    if (static_cast<int>(i) == t.amount_row) printed.back().cents += 1000;
  }
  PdfBuilder b = plain_columns_pdf("", "", printed, "150.00", "30.00");
  const bool apart = marker.front() == ' ';
  auto figure = [&](float y, int64_t cents) {
    b.right_text(300, y, printed_money(cents) + (apart ? "" : marker));
    if (apart) b.text(303, y, marker.substr(1));
  };
  figure(772, 50000 + (t.balance_row >= 0 ? t.balance_off : 0));
  figure(758, 62000 + t.closing_off);
  return b;
}

// No balance column, and a row printing money out and money in, whose
// money-in figure differs from the one above it by its own money out.
inline PdfBuilder exchange_row_pdf(const Tamper& t) {
  PageLayout p;
  p.heading = {"Statement period 01/02/2024 to 29/02/2024", "Account number: 4400 1200 7788"};
  p.summary = {{"Opening balance", printed_money(50000 + (t.balance_row >= 0 ? t.balance_off : 0))},
               {"Closing balance", printed_money(65000 + t.closing_off)}};
  p.heads = {"Date", "Description", "Money out", "Money in", ""};
  const std::vector<PrintedLine> lines = {
      {{kRunDateX, "03/02"}, {kRunDescriptionX, "DEPOSIT"}, {kRunInR, "60.00", true}},
      {{kRunDateX, "10/02"}, {kRunDescriptionX, "EXCHANGE"}, {kRunOutR, "30.00", true}, {kRunInR, "90.00", true}},
      {{kRunDateX, "20/02"}, {kRunDescriptionX, "DEPOSIT"}, {kRunInR, t.amount_row >= 0 ? "60.00" : "50.00", true}},
      {{kRunDateX, "24/02"}, {kRunDescriptionX, "CARD PAYMENT"}, {kRunOutR, "20.00", true}}};
  for (size_t i = 0; i < lines.size(); ++i)
    if (static_cast<int>(i) != t.removed) p.lines.push_back(lines[i]);
  return pages_pdf({p});
}

// A savings account with no transactions, its opening equal to its closing;
// a Tamper's balance_off changes the printed opening.
inline PdfBuilder savings_pdf(const Tamper& t) {
  PageLayout p;
  p.heading = {"Savings Account Statement", "Statement period 01/03/2024 to 31/03/2024",
               "Account number: 7700 2200 1133"};
  p.summary = {{"Opening balance", printed_money(500000 + (t.balance_row >= 0 ? t.balance_off : 0))},
               {"Closing balance", printed_money(500000 + t.closing_off)}};
  p.heads = {"Date", "Description", "Paid out", "Paid in", "Balance"};
  p.lines = {{{kRunDateX, "01/03"},
              {kRunDescriptionX, "Balance brought forward"},
              {kRunBalanceR, printed_money(500000), true}},
             {{kRunDateX, "31/03"},
              {kRunDescriptionX, "Balance carried forward"},
              {kRunBalanceR, printed_money(500000 + t.closing_off), true}}};
  return pages_pdf({p});
}

}  // namespace quill::testing
