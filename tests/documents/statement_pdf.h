// Statement PDFs made by the tests: a dated table with a running balance that
// the statement reader proves row by row.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "documents/pdf_builder.h"

namespace quill::testing {

struct PdfRow {
  std::string date;  // "dd/mm"
  std::string description;
  int64_t cents;  // positive in, negative out
};

inline std::string pdf_money(int64_t cents) {
  const bool negative = cents < 0;
  const int64_t m = negative ? -cents : cents;
  char out[40];
  std::snprintf(out, sizeof out, "%s%lld.%02lld", negative ? "-" : "", static_cast<long long>(m / 100),
                static_cast<long long>(m % 100));
  return out;
}

// A one-page statement for one month of 2024 (March unless `month` says
// otherwise, as "04" for April) opening at `opening` cents; rows are dated
// "dd/mm" in that month.
inline PdfBuilder statement_pdf(int64_t opening, const std::vector<PdfRow>& rows,
                                const std::string& account = "1234 5678 9012", const std::string& month = "03") {
  static const char* kLastDay[] = {"31", "29", "31", "30", "31", "30", "31", "31", "30", "31", "30", "31"};
  const std::string last = kLastDay[std::stoi(month) - 1];
  PdfBuilder b;
  const float date_x = 50, desc_x = 110, debit_r = 380, credit_r = 450, balance_r = 530;
  b.page().text(date_x, 800, "Statement period 01/" + month + "/2024 to " + last + "/" + month + "/2024");
  b.text(date_x, 786, "Account number: " + account);
  b.text(date_x, 760, "Date").text(desc_x, 760, "Description").text(340, 760, "Debit").text(415, 760, "Credit");
  b.text(490, 760, "Balance");
  b.text(date_x, 744, "01/" + month)
      .text(desc_x, 744, "Balance brought forward")
      .right_text(balance_r, 744, pdf_money(opening));
  int64_t balance = opening;
  float y = 730;
  for (const auto& r : rows) {
    balance += r.cents;
    b.text(date_x, y, r.date).text(desc_x, y, r.description);
    b.right_text(r.cents >= 0 ? credit_r : debit_r, y, pdf_money(r.cents >= 0 ? r.cents : -r.cents));
    b.right_text(balance_r, y, pdf_money(balance));
    y -= 14;
  }
  return b;
}

// Text in letter-spaced type drawn as separate runs: a "|" marks where one
// run ends and the next begins a little apart, the way a glyph-spaced font
// leaves a gap inside a word that text extraction reads as a space.
inline PdfBuilder& letter_spaced(PdfBuilder& b, float x, float y, const std::string& text, float size = 9) {
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find('|', start);
    const std::string run = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    b.text(x, y, run, size);
    if (bar == std::string::npos) return b;
    // Wider than the gap between two letters, narrower than a space.
    x += PdfBuilder::text_width(run, size) + 0.3f * size;
    start = bar + 1;
  }
}

// One row of the wrapped statement as printed.
struct WrappedRow {
  std::string date;  // "25 Jun 19"
  std::string type;  // payment type, printed before the details
  std::string details;
  std::string more;  // the details' second line, which carries the amount; empty for a one-line row
  int64_t cents;     // positive in, negative out
};

// The rows of wrapped_statement_pdf after its brought-forward line, and the
// date and whole description each must be read with.
inline const std::vector<WrappedRow>& wrapped_rows() {
  static const std::vector<WrappedRow> rows = {
      {"21 Jun 19", "VIS", "GREGGS PLC LEEDS", "", -2200},
      {"25 Jun 19", "ATM", "CORNER SHOP 12", "CITY CENTRE @18:53", -5000},
      {"01 Jul 19", "CR", "ACME LTD SALARY", "", 120000},
      {"03 Jul 19", "DD", "TV LICENCE MBP", "REF 123456789", -1325},
      {"07 Jul 19", "VIS", "BOOKSHOP", "", -999},
  };
  return rows;
}
inline constexpr int64_t kWrappedOpening = 36639;

// A statement laid out the way a UK bank prints one: the period with its year
// once ("11 June to 10 July 2019" unless `period` says otherwise), labels in
// letter-spaced type, the table opening with "BALANCE BROUGHT FORWARD 366.39",
// a payment type before the details, and rows whose details wrap onto a second
// line that carries the amount and the balance. `tamper` cents are added to
// the printed balance of the first wrapped row, so the rows no longer prove.
inline PdfBuilder wrapped_statement_pdf(const std::string& period = "11 June to 10 July 2019", int64_t tamper = 0) {
  PdfBuilder b;
  const float date_x = 50, type_x = 110, details_x = 140, out_r = 380, in_r = 450, balance_r = 530;
  int64_t closing = kWrappedOpening;
  for (const auto& r : wrapped_rows()) closing += r.cents;
  b.page().text(date_x, 800, "Your Statement");
  b.text(date_x, 786, period);
  letter_spaced(b, date_x, 772, "S o|rtcode").text(110, 772, "40-12-34");
  letter_spaced(b, 220, 772, "Acco|unt Num|ber").text(330, 772, "41234567");
  b.text(date_x, 758, "International Bank Account Number").text(250, 758, "GB29 HBUK 4012 3441 2345 67");
  letter_spaced(b, date_x, 744, "Ope|ning Balance").right_text(300, 744, pdf_money(kWrappedOpening));
  letter_spaced(b, date_x, 730, "Clos|ing Balance").right_text(300, 730, pdf_money(closing));
  b.text(date_x, 710, "Date").text(type_x, 710, "Payment type and details").text(340, 710, "Paid out");
  b.text(415, 710, "Paid in").text(490, 710, "Balance");
  b.text(date_x, 696, "11 Jun 19").text(type_x, 696, "BALANCE BROUGHT FORWARD");
  b.right_text(balance_r, 696, pdf_money(kWrappedOpening));
  int64_t balance = kWrappedOpening;
  float y = 682;
  bool tampered = false;
  for (const auto& r : wrapped_rows()) {
    balance += r.cents;
    int64_t printed = balance;
    if (!r.more.empty() && !tampered) {
      printed += tamper;
      tampered = true;
    }
    b.text(date_x, y, r.date).text(type_x, y, r.type).text(details_x, y, r.details);
    if (!r.more.empty()) {
      y -= 12;
      b.text(details_x, y, r.more);
    }
    b.right_text(r.cents >= 0 ? in_r : out_r, y, pdf_money(r.cents >= 0 ? r.cents : -r.cents));
    b.right_text(balance_r, y, pdf_money(printed));
    y -= 14;
  }
  b.text(date_x, y - 10, "BALANCE CARRIED FORWARD").right_text(balance_r, y - 10, pdf_money(closing));
  return b;
}

// One transaction of a statement that prints its balance once per day.
struct DayRow {
  std::string date;     // "09 May 19" on a day's first row, else empty
  std::string type;     // payment type printed before the details: VIS, DD, )))
  std::string details;  // the details' first line
  std::string more;     // their second line, which carries the amount; empty for a one-line row
  int64_t cents;        // positive in, negative out
  bool balance;         // the day's balance is printed after this row
  bool page_break;      // the page ends after this row: carried forward, then brought forward
  int64_t printed_off;  // cents added to the printed amount, as a tampered copy would
  int64_t balance_off;  // cents added to the printed balance (or the carried-forward one at a page break)

  // The whole description as the statement reads it.
  std::string description() const { return type + " " + details + (more.empty() ? "" : " " + more); }
};

// The rows of day_balance_pdf after its brought-forward line: two-line rows
// whose amount sits on the second line, days of one to three rows, a day
// with money in and money out, and a day cut by a page break between its
// rows, whose carried-forward balance stands between them.
inline const std::vector<DayRow>& day_rows() {
  static const std::vector<DayRow> rows = {
      {"09 May 19", "VIS", "CAFE ROMA", "LEEDS", -1250, false, false, 0, 0},
      {"", ")))", "TRAIN TICKET", "OFFICE", -750, true, false, 0, 0},
      {"10 May 19", "DD", "TV LICENCE MBP", "", -1325, true, false, 0, 0},
      {"13 May 19", "CR", "ACME LTD SALARY", "", 120000, false, false, 0, 0},
      {"", "VIS", "BOOKSHOP", "", -999, false, false, 0, 0},
      {"", ")))", "COFFEE HOUSE", "LEEDS", -320, true, false, 0, 0},
      {"15 May 19", "VIS", "GROCER", "LEEDS", -4510, false, true, 0, 0},
      {"", ")))", "LUNCH BAR", "", -640, true, false, 0, 0},
      {"20 May 19", "SO", "SAVINGS", "REF 1", -10000, false, false, 0, 0},
      {"", "VIS", "PHARMACY", "", -800, true, false, 0, 0},
      {"22 May 19", "ATM", "CASH LEEDS", "", -2000, true, false, 0, 0},
  };
  return rows;
}
inline constexpr int64_t kDayOpening = 64000;

// A statement laid out the way a UK bank prints a current account: the
// period with its year once (8 May to 7 June 2019), account 41234567, the
// table opening with "BALANCE BROUGHT FORWARD" (dated with the day it comes
// from) and each page ending with "BALANCE CARRIED FORWARD", the date only on
// a day's first row, a payment
// type before the details, and the balance only after a day's last row.
// Without `carried_at_end` the last page ends on its last row.
inline PdfBuilder day_balance_pdf(const std::vector<DayRow>& rows = day_rows(), bool carried_at_end = true) {
  PdfBuilder b;
  const float date_x = 50, type_x = 110, details_x = 140, out_r = 380, in_r = 450, balance_r = 530;
  int64_t closing = kDayOpening;
  for (const auto& r : rows) closing += r.cents;
  auto heading = [&](float y) {
    b.text(date_x, y, "Date").text(type_x, y, "Payment type and details").text(335, y, "Paid out");
    b.text(415, y, "Paid in").text(490, y, "Balance");
  };
  b.page().text(date_x, 800, "Your Statement");
  b.text(date_x, 786, "8 May to 7 June 2019");
  b.text(date_x, 772, "Account Number").text(140, 772, "41234567");
  b.text(date_x, 758, "Opening Balance").right_text(300, 758, pdf_money(kDayOpening));
  b.text(date_x, 744, "Closing Balance").right_text(300, 744, pdf_money(closing));
  heading(720);
  b.text(date_x, 706, "08 May 19").text(details_x, 706, "BALANCE BROUGHT FORWARD");
  b.right_text(balance_r, 706, pdf_money(kDayOpening));
  int64_t balance = kDayOpening;
  float y = 692;
  std::string day;
  for (const auto& r : rows) {
    balance += r.cents;
    if (!r.date.empty()) day = r.date;
    if (!r.date.empty()) b.text(date_x, y, r.date);
    b.text(type_x, y, r.type).text(details_x, y, r.details);
    if (!r.more.empty()) {
      y -= 12;
      b.text(details_x, y, r.more);
    }
    const int64_t amount = (r.cents < 0 ? -r.cents : r.cents) + r.printed_off;
    b.right_text(r.cents >= 0 ? in_r : out_r, y, pdf_money(amount));
    if (r.balance) b.right_text(balance_r, y, pdf_money(balance + r.balance_off));
    y -= 14;
    if (r.page_break) {
      b.text(details_x, y, "BALANCE CARRIED FORWARD").right_text(balance_r, y, pdf_money(balance + r.balance_off));
      b.text(date_x, 40, "Page 1");
      b.page();
      heading(800);
      b.text(date_x, 786, day).text(details_x, 786, "BALANCE BROUGHT FORWARD");
      b.right_text(balance_r, 786, pdf_money(balance));
      y = 772;
    }
  }
  if (carried_at_end) b.text(details_x, y, "BALANCE CARRIED FORWARD").right_text(balance_r, y, pdf_money(closing));
  return b;
}

// One row of a card statement: charges printed bare, credits marked.
struct CardRow {
  std::string date;  // "03 May"
  std::string description;
  std::string amount;  // as printed: "120.00", "300.00CR"
};

// A credit card statement with no running balance: the previous and the new
// balance printed above a table of dated rows in one amount column.
inline PdfBuilder card_statement_pdf(const std::string& previous, const std::string& new_balance,
                                     const std::vector<CardRow>& rows) {
  PdfBuilder b;
  b.page().text(50, 800, "Credit Card Statement");
  b.text(50, 786, "Statement period 16 April 2019 to 15 May 2019");
  b.text(50, 772, "Account number").text(160, 772, "4929 1234 5678 9012");
  b.text(50, 758, "Previous Balance").right_text(300, 758, previous);
  b.text(50, 744, "New Balance").right_text(300, 744, new_balance);
  b.text(50, 730, "Credit Limit").right_text(300, 730, "3,000.00");
  b.text(50, 706, "Date").text(110, 706, "Description").text(495, 706, "Amount");
  float y = 692;
  for (const auto& r : rows) {
    b.text(50, y, r.date).text(110, y, r.description).right_text(530, y, r.amount);
    y -= 14;
  }
  return b;
}

}  // namespace quill::testing
