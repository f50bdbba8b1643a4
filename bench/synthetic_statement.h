// A synthetic bank statement of any number of pages, as positioned items (for
// the reader alone) and as PDF bytes (for the PDF layer), shared by the
// benchmarks and the developer tools. Every page holds a heading and 45 rows
// with date, description, debit or credit, and running balance.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/documents/pdf_builder.h"
#include "banking/text_item.h"

namespace quill::bench {

inline constexpr int kRowsPerPage = 45;

inline std::string money_text(int64_t cents) {
  bool negative = cents < 0;
  if (negative) cents = -cents;
  std::string units = std::to_string(cents / 100), grouped;
  for (size_t i = 0; i < units.size(); ++i) {
    if (i && (units.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(units[i]);
  }
  char frac[8];
  std::snprintf(frac, sizeof frac, ".%02d", static_cast<int>(cents % 100));
  return (negative ? "-" : "") + grouped + frac;
}

// Calls put(page, x_or_right, y, text, right_aligned) for every printed run.
template <class Put>
void lay_out_statement(int pages, Put put) {
  int64_t balance = 1'000'000;
  int day = 0;
  put(1, 50, 812, "Statement period 01/01/2024 to 31/12/2024", false);
  put(1, 50, 798, "Account number: 1234 5678 9012", false);
  for (int p = 1; p <= pages; ++p) {
    float y = 780;
    put(p, 50, y, "Date", false);
    put(p, 110, y, "Description", false);
    put(p, 380, y, "Debit", true);
    put(p, 450, y, "Credit", true);
    put(p, 530, y, "Balance", true);
    y -= 14;
    if (p == 1) {
      put(p, 50, y, "01/01", false);
      put(p, 110, y, "Balance brought forward", false);
      put(p, 530, y, money_text(balance), true);
      y -= 14;
    }
    for (int r = 0; r < kRowsPerPage; ++r, y -= 16) {
      int d = 1 + (day++ / 13) % 365;
      int month = 1, dom = d;
      static const int kLen[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      while (month < 12 && dom > kLen[month - 1]) dom -= kLen[month++ - 1];
      char date[16];
      std::snprintf(date, sizeof date, "%02d/%02d", dom, month);
      bool in = r % 4 == 0;
      int64_t amount = 500 + (r * 7919 + p * 104729) % 50000;
      balance += in ? amount : -amount;
      put(p, 50, y, date, false);
      put(p, 110, y, in ? "Transfer from savings" : "Card payment at shop", false);
      put(p, in ? 450.0f : 380.0f, y, money_text(amount), true);
      put(p, 530, y, money_text(balance), true);
    }
    // The statement ends on its closing, as a bank's last page does.
    if (p == pages) {
      put(p, 110, y, "Closing balance", false);
      put(p, 530, y, money_text(balance), true);
    }
  }
}

inline std::vector<TextItem> statement_items(int pages) {
  std::vector<TextItem> items;
  lay_out_statement(pages, [&](int page, float x, float y, const std::string& text, bool right) {
    float w = testing::PdfBuilder::text_width(text, 9);
    items.push_back({text, right ? x - w : x, y, w, static_cast<uint32_t>(page)});
  });
  return items;
}

inline std::string statement_pdf(int pages) {
  // The builder writes to its last page; the layout goes page by page.
  testing::PdfBuilder out;
  int current = 0;
  lay_out_statement(pages, [&](int page, float x, float y, const std::string& text, bool right) {
    while (current < page) {
      out.page();
      ++current;
    }
    if (right)
      out.right_text(x, y, text);
    else
      out.text(x, y, text);
  });
  return out.bytes();
}

}  // namespace quill::bench
