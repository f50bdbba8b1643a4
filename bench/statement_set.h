// A set of made statements laid out the way banks print them, for the
// benchmarks that set the reading queue beside poppler's own pdftotext: five
// layouts, 1 to 8 pages, most of them not provable row by row. Each page
// carries what a real one does besides its table: the bank's name and
// address, the page number, and a block of small print.
//
//   running   a balance beside every row, dated dd/mm: proven row by row
//   wrapped   a balance beside every row, details wrapping onto the line that
//             carries the amount, brought and carried forward at each page:
//             proven row by row
//   days      the balance printed once per day, after the day's last row:
//             adds up day by day
//   card      no running balance, the previous and the new balance printed
//             above the table: adds up to that pair
//   refused   a running or day-balance statement with one printed balance
//             changed: not proven
//
// The same set every time, so that runs compare.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "documents/statement_pdf.h"
#include "synthetic_statement.h"

namespace quill::bench {

enum class Layout { Running, Wrapped, Days, Card, RefusedRunning, RefusedDays };

// The verdict a layout must give, by the name the developer tools print.
inline const char* expected_verdict(Layout layout) {
  switch (layout) {
    case Layout::Running:
    case Layout::Wrapped:
      return "proven";
    case Layout::Days:
      return "adds_up_day_by_day";
    case Layout::Card:
      return "adds_up_to_pair";
    case Layout::RefusedRunning:
    case Layout::RefusedDays:
      return "figures_disagree";
  }
  return "";
}

struct MadeStatement {
  std::string name;  // file name, "NN-layout-Pp.pdf"
  Layout layout;
  int pages;
  std::string pdf;
};

namespace detail {

// Rows a bank prints on a full page of its table.
inline constexpr int kRowsOnPage = 26;

constexpr const char* kSmallPrint[] = {
    "Please check this statement carefully and tell us at once if anything looks wrong.",
    "Deposits are protected by the national deposit guarantee scheme up to its limit per person.",
    "Interest is paid on the credit balance of the account as set out in our tariff of charges.",
    "Calls may be recorded for security and training. Lines are open every day of the week.",
    "Quillomere Bank plc is authorised and regulated by the financial services authority.",
};

constexpr const char* kShops[] = {
    "GROCER FRESH MARKET", "COFFEE HOUSE", "RAIL TICKETS ONLINE", "PHARMACY", "BOOKSHOP",
    "PETROL STATION",      "LUNCH BAR",    "HARDWARE STORE",      "CINEMA",   "TAXI SERVICE"};
constexpr const char* kPlaces[] = {"LEEDS", "YORK", "LONDON", "MANCHESTER"};

// The bank's frame around a page's table: name and address above, page
// number and small print below.
inline void frame_page(testing::PdfBuilder& b, int page, int pages) {
  b.page();
  b.text(50, 815, "QUILLOMERE BANK PLC", 12);
  b.text(400, 818, "1 Market Street, Leeds LS1 1AA", 7);
  b.text(400, 810, "quillomere.example / help desk", 7);
  float y = 70;
  for (const char* line : kSmallPrint) {
    b.text(50, y, line, 6);
    y -= 8;
  }
  b.text(480, 24, "Page " + std::to_string(page) + " of " + std::to_string(pages), 7);
}

inline std::string day_month_year(int day, const char* month, int year) {
  char out[24];
  std::snprintf(out, sizeof out, "%02d %s %02d", day, month, year % 100);
  return out;
}

// A row's amount in cents: mostly small card spending, now and then pay.
inline int64_t amount_of(int i, bool in) {
  return in ? 180'000 + (i * 7919) % 40'000 : 250 + (i * 104'729) % 9'000;
}

// A balance beside every row. `tamper` cents are added to the balance
// printed beside the row in the middle of the statement.
inline std::string running_pdf(int pages, int64_t tamper) {
  testing::PdfBuilder b;
  const int rows = pages * kRowsOnPage - 4;
  int64_t balance = 254'312;
  int row = 0;
  for (int p = 1; p <= pages; ++p) {
    frame_page(b, p, pages);
    float y = 780;
    if (p == 1) {
      b.text(50, 790, "Statement period 01/03/2024 to 31/03/2024");
      b.text(50, 776, "Account number: 2040 6080 1012");
      b.text(320, 790, "Sort code 40-12-34");
      y = 750;
    }
    b.text(50, y, "Date").text(110, y, "Description").text(340, y, "Debit").text(415, y, "Credit");
    b.text(490, y, "Balance");
    y -= 16;
    if (p == 1) {
      b.text(50, y, "01/03").text(110, y, "Balance brought forward").right_text(530, y, money_text(balance));
      y -= 14;
    }
    for (int k = 0; k < kRowsOnPage && row < rows && y > 110; ++k, ++row, y -= 24) {
      const bool in = row % 11 == 3;
      const int64_t amount = amount_of(row, in);
      balance += in ? amount : -amount;
      char date[8];
      std::snprintf(date, sizeof date, "%02d/03", 1 + row * 30 / rows);
      b.text(50, y, date).text(110, y, in ? "SALARY ACME LTD" : kShops[row % 10]);
      b.right_text(in ? 450 : 380, y, money_text(amount));
      b.right_text(530, y, money_text(balance + (row == rows / 2 ? tamper : 0)));
    }
  }
  return b.bytes();
}

// A balance beside every row, details wrapping onto the amount's line, and
// the balance carried to the next page and brought forward there.
inline std::string wrapped_pdf(int pages) {
  testing::PdfBuilder b;
  const int rows = pages * (kRowsOnPage - 6);
  const int64_t opening = 36'639;
  int64_t balance = opening;
  int row = 0;
  const char* months[] = {"Jun", "Jul"};
  auto date_of = [&](int r) {
    int day = 11 + r * 29 / rows;  // 11 June to 10 July
    return day <= 30 ? day_month_year(day, months[0], 2019) : day_month_year(day - 30, months[1], 2019);
  };
  for (int p = 1; p <= pages; ++p) {
    frame_page(b, p, pages);
    float y = 790;
    if (p == 1) {
      b.text(50, y, "Your Statement").text(50, y - 14, "11 June to 10 July 2019");
      testing::letter_spaced(b, 50, y - 28, "S o|rtcode").text(110, y - 28, "40-12-34");
      testing::letter_spaced(b, 220, y - 28, "Acco|unt Num|ber").text(330, y - 28, "41234567");
      y -= 50;
    }
    b.text(50, y, "Date").text(110, y, "Payment type and details").text(340, y, "Paid out");
    b.text(415, y, "Paid in").text(490, y, "Balance");
    y -= 14;
    b.text(50, y, p == 1 ? "11 Jun 19" : date_of(row)).text(110, y, "BALANCE BROUGHT FORWARD");
    b.right_text(530, y, money_text(balance));
    y -= 14;
    for (int k = 0; k < kRowsOnPage - 6 && row < rows; ++k, ++row) {
      const bool in = row % 9 == 4;
      const int64_t amount = amount_of(row, in);
      balance += in ? amount : -amount;
      b.text(50, y, date_of(row))
          .text(110, y, in ? "CR" : "VIS")
          .text(140, y, in ? "ACME LTD SALARY" : kShops[row % 10]);
      if (row % 3 == 1) {
        y -= 12;
        b.text(140, y, kPlaces[row % 4]);
      }
      b.right_text(in ? 450 : 380, y, money_text(amount)).right_text(530, y, money_text(balance));
      y -= 14;
    }
    b.text(110, y, "BALANCE CARRIED FORWARD").right_text(530, y, money_text(balance));
  }
  return b.bytes();
}

// The balance once per day, after the day's last row; a page may end inside
// a day. `tamper` cents are added to one day's printed balance.
inline std::string days_pdf(int pages, int64_t tamper) {
  testing::PdfBuilder b;
  const int rows = pages * (kRowsOnPage - 4);
  const int64_t opening = 64'000;
  int64_t balance = opening;
  // The day of each row: 9 May onward, two rows a day on average, more on a
  // long statement, so that most days hold several.
  const int days = std::min(29, rows / 2);
  auto day_of = [&](int r) { return 9 + r * days / rows; };
  auto date_text = [&](int day) {
    return day <= 31 ? day_month_year(day, "May", 2019) : day_month_year(day - 31, "Jun", 2019);
  };
  int64_t closing = opening;
  for (int r = 0; r < rows; ++r) closing += (r % 13 == 6 ? 1 : -1) * amount_of(r, r % 13 == 6);
  auto heading = [&](float y) {
    b.text(50, y, "Date").text(110, y, "Payment type and details").text(335, y, "Paid out");
    b.text(415, y, "Paid in").text(490, y, "Balance");
  };
  int row = 0;
  bool tampered = false;
  for (int p = 1; p <= pages; ++p) {
    frame_page(b, p, pages);
    float y = 790;
    if (p == 1) {
      b.text(50, y, "Your Statement").text(50, y - 14, "8 May to 7 June 2019");
      b.text(50, y - 28, "Account Number").text(140, y - 28, "41234567");
      b.text(50, y - 42, "Opening Balance").right_text(300, y - 42, money_text(opening));
      b.text(50, y - 56, "Closing Balance").right_text(300, y - 56, money_text(closing));
      y -= 76;
    }
    heading(y);
    y -= 14;
    b.text(50, y, p == 1 ? "08 May 19" : date_text(day_of(row))).text(140, y, "BALANCE BROUGHT FORWARD");
    b.right_text(530, y, money_text(balance));
    y -= 14;
    for (int k = 0; k < kRowsOnPage - 4 && row < rows; ++k, ++row) {
      const bool in = row % 13 == 6;
      const int64_t amount = amount_of(row, in);
      balance += in ? amount : -amount;
      const bool first_of_day = row == 0 || day_of(row - 1) != day_of(row);
      const bool last_of_day = row + 1 == rows || day_of(row + 1) != day_of(row);
      if (first_of_day || k == 0) b.text(50, y, date_text(day_of(row)));
      b.text(110, y, in ? "CR" : (row % 2 ? ")))" : "VIS")).text(140, y, in ? "ACME LTD SALARY" : kShops[row % 10]);
      if (row % 4 == 2) {
        y -= 12;
        b.text(140, y, kPlaces[row / 4 % 4]);
      }
      b.right_text(in ? 450 : 380, y, money_text(amount));
      if (last_of_day) {
        // The first day's balance printed past the middle.
        const bool changed = !tampered && row >= rows / 2;
        tampered = tampered || changed;
        b.right_text(530, y, money_text(balance + (changed ? tamper : 0)));
      }
      y -= 14;
    }
    b.text(140, y, "BALANCE CARRIED FORWARD").right_text(530, y, money_text(balance));
  }
  return b.bytes();
}

// A credit card: the previous and new balance above one amount column,
// charges bare and payments marked CR.
inline std::string card_pdf(int pages) {
  testing::PdfBuilder b;
  const int rows = pages * kRowsOnPage - 6;
  const int64_t previous = 50'000;
  int64_t owed = previous;
  for (int r = 0; r < rows; ++r) owed += r % 17 == 8 ? -amount_of(r, false) * 3 : amount_of(r, false);
  int row = 0;
  for (int p = 1; p <= pages; ++p) {
    frame_page(b, p, pages);
    float y = 790;
    if (p == 1) {
      b.text(50, y, "Credit Card Statement").text(50, y - 14, "Statement period 16 April 2019 to 15 May 2019");
      b.text(50, y - 28, "Account number").text(160, y - 28, "4929 1234 5678 9012");
      b.text(50, y - 42, "Previous Balance").right_text(300, y - 42, money_text(previous));
      b.text(50, y - 56, "New Balance").right_text(300, y - 56, money_text(owed));
      b.text(50, y - 70, "Credit Limit").right_text(300, y - 70, "9,000.00");
      y -= 94;
    }
    b.text(50, y, "Date").text(110, y, "Description").text(495, y, "Amount");
    y -= 14;
    for (int k = 0; k < kRowsOnPage && row < rows && y > 110; ++k, ++row, y -= 22) {
      const bool paid = row % 17 == 8;
      const int day = 16 + row * 29 / rows;
      const std::string date = day <= 30 ? day_month_year(day, "Apr", 2019).substr(0, 6)
                                         : day_month_year(day - 30, "May", 2019).substr(0, 6);
      b.text(50, y, date).text(110, y, paid ? "PAYMENT RECEIVED - THANK YOU" : kShops[row % 10]);
      b.right_text(530, y, money_text(paid ? amount_of(row, false) * 3 : amount_of(row, false)) + (paid ? "CR" : ""));
    }
  }
  return b.bytes();
}

}  // namespace detail

// The set: 37 statements, 143 pages.
inline std::vector<MadeStatement> statement_set() {
  // Layout and pages of each, in the order of the set.
  struct Plan {
    Layout layout;
    int pages;
  };
  static const Plan kPlan[] = {
      {Layout::Days, 4},        {Layout::Card, 2},        {Layout::Running, 1},        {Layout::Days, 6},
      {Layout::Wrapped, 3},     {Layout::Card, 5},        {Layout::RefusedDays, 4},    {Layout::Days, 1},
      {Layout::Card, 7},        {Layout::Days, 3},        {Layout::RefusedRunning, 2}, {Layout::Wrapped, 8},
      {Layout::Card, 1},        {Layout::Days, 5},        {Layout::Running, 6},        {Layout::Card, 3},
      {Layout::Days, 8},        {Layout::RefusedDays, 2}, {Layout::Card, 4},           {Layout::Wrapped, 1},
      {Layout::Days, 2},        {Layout::Running, 4},     {Layout::Card, 6},           {Layout::RefusedRunning, 5},
      {Layout::Days, 7},        {Layout::Card, 2},        {Layout::Wrapped, 4},        {Layout::Days, 3},
      {Layout::RefusedDays, 6}, {Layout::Card, 8},        {Layout::Running, 2},        {Layout::Days, 4},
      {Layout::Card, 3},        {Layout::Wrapped, 5},     {Layout::RefusedRunning, 3}, {Layout::Days, 2},
      {Layout::Card, 1},
  };
  static const char* kNames[] = {"running", "wrapped", "days", "card", "refused-running", "refused-days"};
  std::vector<MadeStatement> out;
  int n = 0;
  for (const Plan& plan : kPlan) {
    MadeStatement s;
    s.layout = plan.layout;
    s.pages = plan.pages;
    char name[64];
    std::snprintf(name, sizeof name, "%02d-%s-%dp.pdf", ++n, kNames[static_cast<int>(plan.layout)], plan.pages);
    s.name = name;
    switch (plan.layout) {
      case Layout::Running:
        s.pdf = detail::running_pdf(plan.pages, 0);
        break;
      case Layout::RefusedRunning:
        s.pdf = detail::running_pdf(plan.pages, 100);
        break;
      case Layout::Wrapped:
        s.pdf = detail::wrapped_pdf(plan.pages);
        break;
      case Layout::Days:
        s.pdf = detail::days_pdf(plan.pages, 0);
        break;
      case Layout::RefusedDays:
        s.pdf = detail::days_pdf(plan.pages, 1'000);
        break;
      case Layout::Card:
        s.pdf = detail::card_pdf(plan.pages);
        break;
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace quill::bench
