// The lines of a card's summary that print a payment made to it as a dated
// line of its own, in the vocabulary's languages: the label, its date, its
// figure (with or without the minus the summary prints it with), and
// nothing else on the line.
#include "banking/summary_payment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banking/text_item.h"

namespace quill {
namespace {

struct SummaryLine {
  std::vector<std::string> runs;  // left to right, each a run of its own
  bool payment;                   // read as a dated payment
  const char* date = "";
  int64_t cents = 0;
};

// The line the runs print; its tokens view the runs' text, which lives as
// long as the line does.
struct PrintedLine {
  std::vector<TextItem> items;
  std::vector<TextLine> lines;
  explicit PrintedLine(const std::vector<std::string>& runs) {
    float x = 300;
    for (const auto& r : runs) {
      const float width = 5.0f * static_cast<float>(r.size());
      items.push_back(TextItem{r, x, 700, width});
      x += width + 20;
    }
    lines = group_text_lines(items);
  }
};

TEST(PaymentsInSummary, ReadsADatedLabelledPaymentLineAndNothingElse) {
  const std::vector<SummaryLine> cases = {
      {{"Pagamento efetuado em", "07/12/2023", "- 2.935,53"}, true, "07/12/2023", 293553},
      {{"Payment received on", "11/03/2024", "1,200.00"}, true, "11/03/2024", 120000},
      {{"Zahlung erhalten am", "11.03.2024", "- 1.200,00"}, true, "11.03.2024", 120000},
      {{"Paiement re\xc3\xa7u le", "11/03/2024", "1 200,00"}, true, "11/03/2024", 120000},
      // No date: the summary's total of payments, no row of its own.
      {{"Pagamentos efetuados", "0,00"}, false},
      // Words besides the payment's: another figure of the summary.
      {{"Saldo financiado em", "07/12/2023", "0,00"}, false},
      {{"Minimum payment due on", "11/04/2024", "25.00"}, false},
      // Something printed after the figure.
      {{"Payment received on", "11/03/2024", "1,200.00", "1,200.00"}, false},
  };
  for (const auto& c : cases) {
    const PrintedLine line(c.runs);
    const std::vector<PlainRow> rows = payments_in_summary(line.lines, {});
    const std::string name = c.runs.front();
    ASSERT_EQ(rows.size(), c.payment ? 1u : 0u) << name;
    if (!c.payment) continue;
    EXPECT_EQ(rows[0].date.value_or(""), c.date) << name;
    EXPECT_EQ(rows[0].amount, c.cents) << name;
    EXPECT_TRUE(rows[0].marked && rows[0].credit_mark) << name;
    EXPECT_EQ(rows[0].description.rfind(c.runs.front(), 0), 0u) << name;
  }
}

// A statement whose rows print a payment already takes none from its
// summary, and an account's (no card's words in its summary) takes none.
TEST(PaymentsInSummary, TakenOnlyOnACardWhoseRowsPrintNoPayment) {
  const PrintedLine line({"Payment received on", "11/03/2024", "50.00"});
  const std::vector<PlainRow> payments = payments_in_summary(line.lines, {});
  ASSERT_EQ(payments.size(), 1u);
  StatementTables card;
  card.card_figures = 2;
  card.plain_rows.push_back(PlainRow{"BOOK SHOP", "12/03/2024", 2299});
  take_payments_in_summary(payments, card);
  EXPECT_EQ(card.plain_rows.size(), 2u);
  EXPECT_EQ(card.summary_payments, 5000);

  StatementTables paid = card;
  paid.plain_rows = {PlainRow{"PAYMENT RECEIVED", "11/03/2024", 5000}, PlainRow{"BOOK SHOP", "12/03/2024", 2299}};
  paid.summary_payments = 0;
  take_payments_in_summary(payments, paid);
  EXPECT_EQ(paid.plain_rows.size(), 2u);
  EXPECT_EQ(paid.summary_payments, 0);

  StatementTables account;
  account.plain_rows.push_back(PlainRow{"BOOK SHOP", "12/03/2024", 2299});
  take_payments_in_summary(payments, account);
  EXPECT_EQ(account.plain_rows.size(), 1u);
}

}  // namespace
}  // namespace quill
