// Statement PDFs made by the tests for the facts a reading may keep: a
// day-balance statement whose payment types and details start as many dated
// lines each, a plain statement with money out and money in columns and no
// balance, card statements whose new balance is printed before the previous
// one, and a statement whose summary prints its sub-totals beside its
// balances. Each comes with the changes a tampered copy makes: one amount,
// one balance, one row removed, one total changed.
#pragma once

#include <string>
#include <vector>

#include "documents/pdf_builder.h"
#include "documents/statement_pdf.h"

namespace quill::testing {

// One printed line of a made table: texts placed at their left edges and
// figures at their right edges; an empty text is left out.
struct Printed {
  float x;
  std::string text;
  bool right = false;
};
using PrintedLine = std::vector<Printed>;

inline void print_lines(PdfBuilder& b, float y, const std::vector<PrintedLine>& lines, float step = 13) {
  for (const auto& line : lines) {
    for (const auto& p : line) {
      if (p.text.empty()) continue;
      if (p.right)
        b.right_text(p.x, y, p.text);
      else
        b.text(p.x, y, p.text);
    }
    y -= step;
  }
}

// Where the made tables print their columns.
inline constexpr float kFactDateX = 50, kFactTypeX = 110, kFactDetailsX = 140, kFactOutR = 380, kFactInR = 450,
                       kFactBalanceR = 530;

// A day-balance statement for June 2024 whose dated lines each print a
// payment type before their details: the types and the details start as many
// dated lines each, and the balance is printed only after a day's last row.
struct TypedRow {
  std::string date;  // "04 Jun 24" on a day's first row, else empty
  std::string type;
  std::string details;
  std::string more;  // the details' second line, which then carries the amount
  int64_t cents;     // positive in, negative out
  bool balance;      // the day's balance is printed after this row
};

inline const std::vector<TypedRow>& typed_rows() {
  static const std::vector<TypedRow> rows = {
      {"04 Jun 24", "DD", "HILLSIDE WATER", "", -3500, false},
      {"", "VIS", "MARKET HALL", "EASTBY", -1840, true},
      {"05 Jun 24", "SO", "HOLIDAY POT", "REF 12", -15000, true},
      {"07 Jun 24", "CR", "ACME PAYROLL", "", 50000, false},
      {"", ")))", "BAKERY", "", -420, false},
      {"", "VIS", "GARDEN CENTRE", "NORTHGATE", -2260, true},
  };
  return rows;
}
inline constexpr int64_t kTypedOpening = 200000;

// What a tampered copy changes: `amount_off` cents on the printed amount of
// row `amount_row`, `balance_off` on the printed balance of row
// `balance_row`, the row `removed` left out with the balances as printed.
struct Tamper {
  int amount_row = -1;
  int64_t amount_off = 0;
  int balance_row = -1;
  int64_t balance_off = 0;
  int removed = -1;
  int64_t closing_off = 0;  // on the balance carried forward at the end
};

inline PdfBuilder typed_day_pdf(const Tamper& tamper = {}, const std::vector<TypedRow>& rows = typed_rows()) {
  PdfBuilder b;
  b.page().text(kFactDateX, 800, "Your Statement");
  b.text(kFactDateX, 786, "1 June to 30 June 2024");
  b.text(kFactDateX, 772, "Account Number").text(kFactDetailsX, 772, "73001234");
  b.text(kFactDateX, 746, "Date").text(kFactTypeX, 746, "Type").text(kFactDetailsX, 746, "Details");
  b.text(335, 746, "Paid out").text(415, 746, "Paid in").text(490, 746, "Balance");
  std::vector<PrintedLine> lines;
  lines.push_back({{kFactDetailsX, "BALANCE BROUGHT FORWARD"}, {kFactBalanceR, pdf_money(kTypedOpening), true}});
  int64_t balance = kTypedOpening;
  for (size_t i = 0; i < rows.size(); ++i) {
    const TypedRow& r = rows[i];
    balance += r.cents;
    if (static_cast<int>(i) == tamper.removed) continue;
    const int64_t amount =
        (r.cents < 0 ? -r.cents : r.cents) + (static_cast<int>(i) == tamper.amount_row ? tamper.amount_off : 0);
    const Printed money{r.cents < 0 ? kFactOutR : kFactInR, pdf_money(amount), true};
    const Printed printed_balance{
        kFactBalanceR,
        r.balance ? pdf_money(balance + (static_cast<int>(i) == tamper.balance_row ? tamper.balance_off : 0)) : "",
        true};
    PrintedLine first = {{kFactDateX, r.date}, {kFactTypeX, r.type}, {kFactDetailsX, r.details}};
    if (r.more.empty()) {
      first.push_back(money);
      first.push_back(printed_balance);
      lines.push_back(first);
    } else {
      lines.push_back(first);
      lines.push_back({{kFactDetailsX, r.more}, money, printed_balance});
    }
  }
  lines.push_back(
      {{kFactDetailsX, "BALANCE CARRIED FORWARD"}, {kFactBalanceR, pdf_money(balance + tamper.closing_off), true}});
  print_lines(b, 730, lines);
  return b;
}

// A statement with a money out and a money in column and no balance column,
// its opening and closing balances and its totals printed above the table.
struct PlainRowPrinted {
  std::string date;  // "03/02"
  std::string description;
  int64_t cents;            // positive in, negative out
  std::string marker = {};  // printed after the digits, sticking out past the column ("CR")
};

inline PdfBuilder plain_columns_pdf(const std::string& opening, const std::string& closing,
                                    const std::vector<PlainRowPrinted>& rows, const std::string& paid_in,
                                    const std::string& paid_out) {
  PdfBuilder b;
  b.page().text(kFactDateX, 800, "Statement period 01/02/2024 to 29/02/2024");
  b.text(kFactDateX, 786, "Account number: 4400 1200 7788");
  b.text(kFactDateX, 772, "Opening balance").right_text(300, 772, opening);
  b.text(kFactDateX, 758, "Closing balance").right_text(300, 758, closing);
  b.text(kFactDateX, 744, "Total money in").right_text(300, 744, paid_in);
  b.text(kFactDateX, 730, "Total money out").right_text(300, 730, paid_out);
  b.text(kFactDateX, 706, "Date").text(kFactTypeX, 706, "Description").text(335, 706, "Money out");
  b.text(415, 706, "Money in");
  std::vector<PrintedLine> lines;
  for (const auto& r : rows)
    lines.push_back({{kFactDateX, r.date},
                     {kFactTypeX, r.description},
                     {(r.cents < 0 ? kFactOutR : kFactInR) + PdfBuilder::text_width(r.marker, 9),
                      pdf_money(r.cents < 0 ? -r.cents : r.cents) + r.marker, true}});
  print_lines(b, 692, lines, 14);
  return b;
}

// A card statement whose summary lines come in the given order (label and
// figure each), then a table of dated rows in one amount column. With
// `overhang` a marked amount prints its digits where the bare amounts end,
// the marker sticking out to the right.
inline PdfBuilder card_summary_pdf(const std::vector<std::pair<std::string, std::string>>& summary,
                                   const std::vector<CardRow>& rows, bool overhang = false) {
  PdfBuilder b;
  b.page().text(50, 800, "Credit Card Statement");
  b.text(50, 786, "Statement period 16 April 2019 to 15 May 2019");
  b.text(50, 772, "Account number").text(160, 772, "4929 1234 5678 9012");
  float y = 750;
  for (const auto& [label, figure] : summary) {
    b.text(50, y, label).right_text(300, y, figure);
    y -= 14;
  }
  y -= 10;
  b.text(50, y, "Date").text(110, y, "Description").text(495, y, "Amount");
  for (const auto& r : rows) {
    y -= 14;
    const std::string marker = overhang ? r.amount.substr(r.amount.find_last_of("0123456789") + 1) : "";
    b.text(50, y, r.date).text(110, y, r.description).right_text(530 + PdfBuilder::text_width(marker, 9), y, r.amount);
  }
  return b;
}

// A running-balance statement whose overdrawn balances are printed with a
// "D" a few points right of their digits: `gap` points after the figure.
// Rows: (date, description, amount as printed, balance in cents, which
// column: true for money in).
struct OverdrawnRow {
  std::string date;
  std::string description;
  std::string amount;
  int64_t balance;
  bool in;
};

inline PdfBuilder overdrawn_pdf(const std::vector<OverdrawnRow>& rows, float gap) {
  PdfBuilder b;
  b.page().text(50, 800, "Statement period 01/03/2024 to 31/03/2024");
  b.text(50, 786, "Account number: 3300 1100 2299");
  b.text(50, 760, "Date").text(110, 760, "Description").text(340, 760, "Debit").text(415, 760, "Credit");
  b.text(490, 760, "Balance");
  float y = 744;
  for (const auto& r : rows) {
    b.text(50, y, r.date).text(110, y, r.description);
    if (!r.amount.empty()) b.right_text(r.in ? kFactInR : kFactOutR, y, r.amount);
    b.right_text(kFactBalanceR, y, pdf_money(r.balance < 0 ? -r.balance : r.balance));
    if (r.balance < 0) b.text(kFactBalanceR + gap, y, "D");
    y -= 14;
  }
  return b;
}

}  // namespace quill::testing
