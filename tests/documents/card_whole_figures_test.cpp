// A card statement whose summary prints its limit and what is available in
// whole units with their currency ("Credit limit $7,000", "Available credit
// $0") beside one figure with cents in a card's words: those runs say the
// statement is a card's as much as a figure with cents does, so of the two
// readings that add up (the balance in credit, or what is owed) the one as
// owed is kept, in each language; the same page without them is read two
// ways and refused, and tampered copies are refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "banking/check.h"
#include "banking/verdict.h"
#include "made_statements.h"
#include "pdf_builder.h"
#include "statement_verdicts_pdf.h"

namespace quill {
namespace {

using testing::PdfBuilder;

struct CardLanguage {
  const char* name;
  const char* period;
  const char* heading_date;
  const char* heading_details;
  const char* heading_amount;
  const char* opening;
  const char* closing;
  const char* minimum;
  const char* limit;      // with its whole figure and currency
  const char* available;  // likewise
  char decimal;
  char thousands;
  const char* sign_before;  // "$", or "" where the sign follows
  const char* sign_after;   // " \x80" (the euro in the font's encoding), or ""
};

std::string figure(int64_t cents, const CardLanguage& l) {
  return testing::grouped_money(cents, l.thousands, l.decimal);
}

std::string with_currency(int64_t cents, const CardLanguage& l) {
  return std::string(l.sign_before) + figure(cents, l) + l.sign_after;
}

struct Tamper {
  std::optional<size_t> row;  // that row's amount printed one unit higher
  bool closing = false;       // the closing printed one unit higher
};

constexpr int64_t kOpening = 709159;
// Charges, and payments printed with a minus after them.
constexpr int64_t kCharges[] = {4444, 1000, -20000, -10000, 3300, -15000, 19979, 599, 9350};

int64_t closing_owed() {
  int64_t owed = kOpening;
  for (int64_t c : kCharges) owed += c;
  return owed;
}

PdfBuilder card_statement(const CardLanguage& l, bool whole_figures, Tamper tamper = {}) {
  PdfBuilder b;
  b.page().text(50, 800, l.period);
  b.text(50, 770, l.opening).right_text(250, 770, with_currency(kOpening, l));
  b.text(300, 770, l.closing).right_text(540, 770, with_currency(closing_owed() + (tamper.closing ? 100 : 0), l));
  b.text(300, 750, l.minimum).right_text(540, 750, with_currency(14000, l));
  if (whole_figures) b.text(50, 735, l.limit).text(220, 735, l.available);
  b.text(50, 700, l.heading_date).text(110, 700, l.heading_details).text(480, 700, l.heading_amount);
  float y = 686;
  for (size_t i = 0; i < std::size(kCharges); ++i, y -= 14) {
    const int64_t c = kCharges[i] + (tamper.row == i ? (kCharges[i] > 0 ? 100 : -100) : 0);
    const std::string day = std::to_string(10 + i);
    b.text(50, y, day + "/01/2024").text(110, y, c > 0 ? "Shop 4471" : "Payment 9013");
    b.right_text(540, y, figure(c > 0 ? c : -c, l) + (c > 0 ? "" : "-"));
  }
  return b;
}

class CardWholeFigures : public testing::MadeStatements, public ::testing::WithParamInterface<CardLanguage> {};

const StatementReading* kept(const StatementVerdict& v) {
  if (const auto* p = std::get_if<AddsUpToPair>(&v)) return &p->reading;
  return nullptr;
}

TEST_P(CardWholeFigures, KeptAsOwedAndTamperedCopiesRefused) {
  const CardLanguage& l = GetParam();
  const StatementVerdict v = verdict(card_statement(l, true));
  const StatementReading* reading = kept(v);
  ASSERT_NE(reading, nullptr) << l.name << " " << v.index();
  EXPECT_EQ(reading->opening_balance, -kOpening) << l.name;
  EXPECT_EQ(reading->closing_balance, -closing_owed()) << l.name;
  ASSERT_EQ(reading->rows.size(), std::size(kCharges)) << l.name;
  for (size_t i = 0; i < std::size(kCharges); ++i) {
    const int64_t c = kCharges[i];
    EXPECT_EQ(reading->rows[i].amount, c > 0 ? c : -c) << l.name << " row " << i;
    EXPECT_EQ(reading->rows[i].direction, c > 0 ? Direction::Out : Direction::In) << l.name << " row " << i;
  }
  // Without the whole figures, one card figure: both readings stand.
  const StatementVerdict two = verdict(card_statement(l, false));
  ASSERT_TRUE(std::holds_alternative<NotUnderstood>(two)) << l.name << " without the limits was kept";
  EXPECT_EQ(std::get<NotUnderstood>(two).reasons, std::vector<std::string>{kReadTwoWays}) << l.name;
  for (const Tamper& t : {Tamper{0, false}, Tamper{3, false}, Tamper{std::nullopt, true}})
    EXPECT_EQ(kept(verdict(card_statement(l, true, t))), nullptr) << l.name << " tampered copy was kept";
}

INSTANTIATE_TEST_SUITE_P(
    Languages, CardWholeFigures,
    ::testing::Values(CardLanguage{"English", "Statement period 01/01/2024 to 31/01/2024", "Date",
                                   "Transaction details", "Amount", "Opening balance", "Closing balance",
                                   "Minimum amount due", "Credit limit $7,000", "Available credit $0", '.', ',', "$",
                                   ""},
                      CardLanguage{"Spanish", "Periodo del 01/01/2024 al 31/01/2024", "Fecha", "Concepto", "Importe",
                                   "Saldo anterior", "Saldo actual", "Pago m\xednimo",
                                   "L\xedmite de cr\xe9"
                                   "dito 7.000 \x80",
                                   "Tarjeta 5.000 \x80", ',', '.', "", " \x80"}),
    [](const ::testing::TestParamInfo<CardLanguage>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quill
