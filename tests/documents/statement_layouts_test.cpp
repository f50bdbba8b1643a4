// Statement layouts a bank prints, made as PDFs and read through the PDF
// reader program the way the reading queue reads them: rows whose details
// wrap onto an undated amount line, the period printed with its year once,
// labels in letter-spaced type drawn as separate runs, and a table that opens
// with the balance brought forward. A tampered copy must still not prove.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>

#include "banking/account.h"
#include "banking/check.h"
#include "banking/verdict.h"
#include "documents/pdf_reading.h"
#include "statement_pdf.h"
#include "support/verdicts.h"

namespace quill {
namespace {

using testing::wrapped_rows;
using testing::wrapped_statement_pdf;
namespace fs = std::filesystem;

class StatementLayouts : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quill-layouts-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The reading of a made PDF through the reader program.
  PdfReading read(const testing::PdfBuilder& b) {
    const std::string p = (dir_ / ("statement" + std::to_string(++made_) + ".pdf")).string();
    b.write(p);
    auto r = read_pdf(p, std::nullopt);
    EXPECT_TRUE(r) << r.error();
    return r ? std::move(*r) : PdfReading{};
  }

  fs::path dir_;
  int made_ = 0;
};

TEST_F(StatementLayouts, WrappedRowsKeepTheirPrintedDateAndWholeDescription) {
  const PdfReading pdf = read(wrapped_statement_pdf());
  const StatementVerdict v = read_statement(pdf.items);
  ASSERT_TRUE(std::holds_alternative<Proven>(v)) << v.index();
  const StatementReading& reading = std::get<Proven>(v).reading;
  ASSERT_EQ(reading.rows.size(), wrapped_rows().size());
  const char* dates[] = {"2019-06-21", "2019-06-25", "2019-07-01", "2019-07-03", "2019-07-07"};
  int64_t balance = testing::kWrappedOpening;
  for (size_t i = 0; i < reading.rows.size(); ++i) {
    const auto& want = wrapped_rows()[i];
    const auto& row = reading.rows[i];
    balance += want.cents;
    EXPECT_EQ(row.occurred_on, dates[i]) << i;
    EXPECT_EQ(row.description, want.type + " " + want.details + (want.more.empty() ? std::string() : " " + want.more))
        << i;
    EXPECT_EQ(row.amount, want.cents < 0 ? -want.cents : want.cents) << i;
    EXPECT_EQ(row.direction, want.cents < 0 ? Direction::Out : Direction::In) << i;
    EXPECT_EQ(row.balance_after, balance) << i;
  }
  // The table opens with the balance brought forward, as printed.
  EXPECT_EQ(reading.opening_balance, testing::kWrappedOpening);
  EXPECT_EQ(reading.closing_balance, balance);
}

TEST_F(StatementLayouts, ThePeriodsEndIsTheStatementDate) {
  struct Case {
    const char* period;
    const char* date;
  } cases[] = {
      {"11 June to 10 July 2019", "2019-07-10"},
      {"11 Jun - 10 Jul 2019", "2019-07-10"},
      {"Statement period 11 June 2019 to 10 July 2019", "2019-07-10"},
  };
  for (const auto& c : cases) {
    const StatementVerdict v = read_statement(read(wrapped_statement_pdf(c.period)).items);
    ASSERT_TRUE(std::holds_alternative<Proven>(v)) << c.period;
    EXPECT_EQ(std::get<Proven>(v).reading.doc_date, c.date) << c.period;
  }
}

TEST_F(StatementLayouts, LetterSpacedLabelsGiveThePrintedAccountNumber) {
  const PdfReading pdf = read(wrapped_statement_pdf());
  // The text layer holds the labels with spaces inside their words.
  EXPECT_NE(pdf.text.find("Acco unt Num ber"), std::string::npos) << pdf.text;
  EXPECT_NE(pdf.text.find("S o rtcode"), std::string::npos) << pdf.text;
  EXPECT_NE(pdf.text.find("Ope ning Balance"), std::string::npos) << pdf.text;
  const PrintedFacts facts = read_account_number(pdf.text, std::nullopt);
  EXPECT_EQ(facts.account_number.value, "41234567");
}

TEST_F(StatementLayouts, ATamperedWrappedRowIsNotProven) {
  for (int64_t tamper : {1, -1000}) {
    const StatementVerdict v = read_statement(read(wrapped_statement_pdf("11 June to 10 July 2019", tamper)).items);
    ASSERT_TRUE(testing::held(v)) << tamper << " gave " << v.index();
    EXPECT_FALSE(testing::held_reasons(v).empty());
  }
}

}  // namespace
}  // namespace quill
