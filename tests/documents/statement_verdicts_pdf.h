// Statement PDFs made by the tests for what a verdict may say of them: a
// running-balance table printed from its moves in any money format, with the
// changes a tampered copy makes (one amount, one balance, one row removed,
// the closing changed), and pages laid out from a heading, a summary and the
// table's lines as printed.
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

}  // namespace quill::testing
