// Card invoices that print the payment made to the card only in their
// summary box (the previous invoice's total, the payment with its date, the
// balance the two leave, this invoice's total) and list the period's purchases as their rows. Each is
// made as a PDF in several languages and read through the reader program:
// the payment is kept as a row of its own, dated as printed and money in,
// beside the purchases; copies with the payment, the previous total or a
// purchase changed are not kept; an invoice that lists the payment among its
// rows as well never keeps it twice; and a box of undated figures printed beside
// the rows (an offer's terms) is no part of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "banking/check.h"
#include "layout_generator.h"
#include "made_statements.h"
#include "support/verdicts.h"

namespace quill {
namespace {

using testing::PdfBuilder;

struct Purchase {
  int day;  // of March 2024
  std::string payee;
  int64_t cents;  // money out, positive
};

const std::vector<Purchase>& purchases() {
  static const std::vector<Purchase> all = {{4, "FURNITURE STORE", 45000},
                                            {9, "PETROL STATION", 6120},
                                            {15, "RAIL TICKETS", 3450},
                                            {22, "BOOK SHOP", 2299},
                                            {27, "RESTAURANT", 8800}};
  return all;
}

constexpr int64_t kPrevious = 120000;
constexpr int64_t kPayment = 120000;
constexpr int kPaymentDay = 11;

// The words of a payment made to the card, before its date.
std::string payment_words(const std::string& language) {
  if (language == "pt") return "Pagamento efetuado em";
  if (language == "de") return "Zahlung erhalten am";
  if (language == "fr") return "Paiement re\xe7u le";
  return "Payment received on";
}

// The first word, which a reading gives back as printed in any encoding.
std::string first_word(const std::string& words) {
  return words.substr(0, words.find(' '));
}

std::string day_text(const std::string& language, int day) {
  char out[16];
  std::snprintf(out, sizeof out, language == "de" ? "%02d.03.2024" : "%02d/03/2024", day);
  return out;
}

struct Invoice {
  std::string language;
  // The payment printed among the rows as well as in the summary.
  bool payment_in_rows = false;
  // A box of an offer's terms printed right of the rows, none of its
  // lines dated.
  bool box_beside_rows = false;
};

struct Tamper {
  int64_t payment = 0, previous = 0;
  int purchase = -1;  // that purchase is 1.00 more
};

int64_t invoice_total() {
  int64_t total = kPrevious - kPayment;
  for (const auto& p : purchases()) total += p.cents;
  return total;
}

PdfBuilder invoice(const Invoice& inv, const Tamper& t = {}) {
  const auto& w = testing::words_of_language(inv.language);
  auto money = [&](int64_t c) { return testing::generated_money(c, inv.language); };
  auto date = [&](int day) { return day_text(inv.language, day); };
  PdfBuilder b;
  b.page().text(50, 800, w.title + " - Card");
  b.text(50, 786, w.period_from + " " + date(1) + " " + w.period_to + " " + date(31));
  // The summary box on the right; left of it, on lines of their own
  // between the box's, the invoice's dates under their labels.
  float y = 750;
  const std::vector<std::string> dates = {testing::issued_label(inv.language) + ": " + date(31),
                                          testing::due_words(inv.language).due_label + ": " + date(31)};
  for (size_t i = 0; i < dates.size(); ++i) b.text(150, y - 8 - 16 * static_cast<float>(i), dates[i]);
  b.text(300, y, w.previous);
  b.right_text(540, y, money(kPrevious + t.previous));
  y -= 16;
  b.text(300, y, payment_words(inv.language) + " " + date(kPaymentDay));
  b.right_text(540, y, "- " + money(kPayment + t.payment));
  y -= 16;
  // What the previous invoice less the payment left, before the purchases.
  b.text(300, y, w.balance);
  b.right_text(540, y, money(kPrevious - kPayment));
  y -= 16;
  b.text(300, y, w.new_balance);
  b.right_text(540, y, money(invoice_total()));
  y -= 30;
  b.text(50, y, w.card_words);
  y -= 30;
  b.text(50, y, w.date);
  b.text(110, y, w.description);
  b.right_text(330, y, "Amount");
  y -= 16;
  auto row = [&](int day, const std::string& payee, const std::string& figure) {
    b.text(50, y, date(day));
    b.text(110, y, payee);
    b.right_text(330, y, figure);
  };
  if (inv.payment_in_rows) {
    row(kPaymentDay, testing::due_words(inv.language).card_payment, money(kPayment));
    y -= 14;
  }
  int64_t sum = 0;
  const std::vector<std::pair<std::string, int64_t>> box = {{"Simulation", 0},
                                                            {"Option one", 900000},
                                                            {"Option two", 599},
                                                            {"Option three", 25907},
                                                            {"Option four", 1664064}};
  for (size_t i = 0; i < purchases().size(); ++i) {
    const Purchase& p = purchases()[i];
    const int64_t cents = p.cents + (static_cast<int>(i) == t.purchase ? 100 : 0);
    sum += cents;
    row(p.day, p.payee, money(cents));
    if (inv.box_beside_rows) {
      // The box's lines stand between the rows' lines, as a box set
      // beside a table is printed at its own spacing.
      b.text(370, y - 7, box[i].first);
      if (box[i].second) b.right_text(540, y - 7, money(box[i].second));
    }
    y -= 14;
  }
  // The purchases' total, which a payment listed among them is no part of.
  if (!inv.payment_in_rows) {
    b.text(110, y - 4, "Total");
    b.right_text(330, y - 4, money(sum));
  }
  return b;
}

class CardSummaryPayment : public testing::MadeStatements {};

const std::vector<std::string> kLanguages = {"pt", "en", "de", "fr"};

TEST_F(CardSummaryPayment, KeepsThePaymentAsARowDatedAsPrinted) {
  for (const bool box : {false, true})
    for (const auto& language : kLanguages) {
      const std::string name = language + (box ? " with a box beside the rows" : "");
      std::string said;
      const auto reading = kept_of(invoice({language, false, box}), &said);
      ASSERT_TRUE(reading) << name << " was not kept: " << said;
      ASSERT_EQ(reading->rows.size(), purchases().size() + 1) << name;
      size_t in = 0;
      for (const auto& r : reading->rows) {
        if (r.direction != Direction::In) continue;
        ++in;
        EXPECT_EQ(r.amount, kPayment) << name;
        EXPECT_EQ(r.occurred_on.value_or(""), "2024-03-11") << name;
        EXPECT_EQ(r.description.value_or("").rfind(first_word(payment_words(language)), 0), 0u)
            << name << ": " << r.description.value_or("");
      }
      EXPECT_EQ(in, 1u) << name;
      for (const auto& p : purchases()) {
        char day[16];
        std::snprintf(day, sizeof day, "2024-03-%02d", p.day);
        const bool found = std::any_of(reading->rows.begin(), reading->rows.end(), [&](const StatementRow& r) {
          return r.direction == Direction::Out && r.amount == p.cents && r.occurred_on == day;
        });
        EXPECT_TRUE(found) << name << " lost " << p.payee;
      }
    }
}

// Listed among the rows and in the summary too, the payment is one payment:
// an invoice kept so keeps it once.
TEST_F(CardSummaryPayment, APaymentListedAmongTheRowsIsNeverKeptTwice) {
  for (const bool box : {false, true})
    for (const auto& language : kLanguages) {
      std::string said;
      const auto reading = kept_of(invoice({language, true, box}), &said);
      if (!reading) continue;
      EXPECT_EQ(reading->rows.size(), purchases().size() + 1) << language;
      EXPECT_EQ(std::count_if(reading->rows.begin(), reading->rows.end(),
                              [](const StatementRow& r) { return r.direction == Direction::In; }),
                1)
          << language;
    }
}

TEST_F(CardSummaryPayment, TamperedCopiesAreNotKept) {
  const std::vector<std::pair<std::string, Tamper>> tampers = {
      {"payment", {100, 0, -1}}, {"previous total", {0, 100, -1}}, {"a purchase", {0, 0, 2}}};
  for (const bool box : {false, true})
    for (const auto& language : kLanguages)
      for (const auto& [what, t] : tampers) {
        std::string said;
        EXPECT_FALSE(kept_of(invoice({language, false, box}, t), &said))
            << language << (box ? " with a box" : "") << " kept with its " << what << " changed";
      }
}

}  // namespace
}  // namespace quill
