// A small builder of positioned text items for statement scenarios: lines of
// left-aligned text and right-aligned figures laid out the way a bank prints
// them, without any PDF.
#pragma once

#include <string>
#include <vector>

#include "banking/text_item.h"

namespace quill::testing {

// Columns of the usual layout: date, description, then debit, credit and
// balance figures aligned on their right edges.
inline constexpr float kDateX = 50;
inline constexpr float kDescX = 110;
inline constexpr float kDebitR = 380;
inline constexpr float kCreditR = 450;
inline constexpr float kBalanceR = 530;
// Width of one character in the builder's pretend font.
inline constexpr float kCharWidth = 5;

class StatementBuilder {
 public:
  // Starts a new page; lines then go down from the top.
  StatementBuilder& page() {
    ++page_;
    y_ = 780;
    return *this;
  }
  StatementBuilder& text(float x, const std::string& s) {
    items_.push_back({s, x, y_, width(s), page_});
    return *this;
  }
  // A figure whose right edge is at `right`.
  StatementBuilder& figure(float right, const std::string& s) {
    items_.push_back({s, right - width(s), y_, width(s), page_});
    return *this;
  }
  StatementBuilder& next_line() {
    y_ -= 14;
    return *this;
  }
  // One row of the usual layout; empty texts are left out.
  StatementBuilder& row(const std::string& date, const std::string& desc, const std::string& debit,
                        const std::string& credit, const std::string& balance) {
    if (!date.empty()) text(kDateX, date);
    if (!desc.empty()) text(kDescX, desc);
    if (!debit.empty()) figure(kDebitR, debit);
    if (!credit.empty()) figure(kCreditR, credit);
    if (!balance.empty()) figure(kBalanceR, balance);
    return next_line();
  }
  StatementBuilder& heading() {
    text(kDateX, "Date").text(kDescX, "Description").text(340, "Debit").text(415, "Credit").text(490, "Balance");
    return next_line();
  }
  const std::vector<TextItem>& items() const { return items_; }

 private:
  static float width(const std::string& s) { return kCharWidth * static_cast<float>(s.size()); }
  std::vector<TextItem> items_;
  uint32_t page_ = 0;
  float y_ = 780;
};

// The smallest proven statement: opening 1,000.00; coffee out 50.00; salary in
// 100.00; closing 1,050.00.
inline StatementBuilder basic_statement() {
  StatementBuilder b;
  b.page().text(kDateX, "Statement period 01/01/2024 to 31/01/2024").next_line().heading();
  b.row("01/01", "Balance brought forward", "", "", "1,000.00");
  b.row("02/01", "Coffee", "50.00", "", "950.00");
  b.row("03/01", "Salary", "", "100.00", "1,050.00");
  return b;
}

// A statement printing its balance once per day: 640.00 brought forward,
// then 12.50 and 7.50 out on one day closed by 620.00, then a day of one row
// (13.25 out, 606.75).
inline StatementBuilder& balance_once_a_day(StatementBuilder& b) {
  b.page().heading();
  b.row("01/05", "Brought forward", "", "", "640.00");
  b.row("02/05", "Cafe", "12.50", "", "");
  b.row("", "Train", "7.50", "", "620.00");
  b.row("03/05", "TV licence", "13.25", "", "606.75");
  return b;
}

}  // namespace quill::testing
