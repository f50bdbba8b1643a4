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

}  // namespace quill::testing
