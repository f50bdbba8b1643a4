// Statement dates on real PDFs read through the reader program: a statement's
// date comes only from what dates it (its period, its statement date line),
// never from a later date in a sentence about something else, such as a
// notice of new fees printed under a period line the reader does not
// understand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "banking/check.h"
#include "documents/pdf_reading.h"
#include "statement_pdf.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using testing::pdf_money;
using testing::PdfBuilder;

// A running-balance statement whose rows run from 10 February to 9 March,
// printed without their year, under the header lines given.
PdfBuilder feb_to_mar_statement(const std::vector<std::string>& header) {
  PdfBuilder b;
  b.page();
  float y = 800;
  for (const auto& line : header) {
    b.text(50, y, line);
    y -= 14;
  }
  y -= 10;
  b.text(50, y, "Date").text(110, y, "Description").text(340, y, "Debit").text(415, y, "Credit");
  b.text(490, y, "Balance");
  y -= 16;
  b.text(50, y, "10/02").text(110, y, "Balance brought forward").right_text(530, y, pdf_money(100000));
  const struct {
    const char* date;
    const char* description;
    int64_t cents;
  } rows[] = {{"12/02", "Coffee Shop", -450},
              {"20/02", "Salary", 250000},
              {"01/03", "Grocer", -6230},
              {"09/03", "Electric Company", -8900}};
  int64_t balance = 100000;
  for (const auto& r : rows) {
    y -= 14;
    balance += r.cents;
    b.text(50, y, r.date).text(110, y, r.description);
    b.right_text(r.cents >= 0 ? 450 : 380, y, pdf_money(r.cents >= 0 ? r.cents : -r.cents));
    b.right_text(530, y, pdf_money(balance));
  }
  return b;
}

TEST(StatementDates, ANoticesDateNeverDatesTheStatement) {
  testing::TempDir dir;
  const struct {
    std::vector<std::string> header;
    std::optional<std::string> date;
    std::vector<std::optional<std::string>> rows;
  } kCases[] = {
      // The period without its year is not understood; the notice's date is
      // the only full date on the page: the statement has no date, and its
      // rows no year.
      {{"Statement period 10 Feb - 9 Mar", "From 15 May 2024 our fees change"},
       std::nullopt,
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {{"Account 12345678", "Payment due date 25/03/2024"},
       std::nullopt,
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      // A statement date line beside the notice dates the statement.
      {{"Statement period 10 Feb - 9 Mar", "Statement date 9 March 2024", "From 15 May 2024 our fees change"},
       "2024-03-09",
       {"2024-02-12", "2024-02-20", "2024-03-01", "2024-03-09"}},
      {{"Statement period 10th February to 9th March 2024", "From 15 May 2024 our fees change"},
       "2024-03-09",
       {"2024-02-12", "2024-02-20", "2024-03-01", "2024-03-09"}},
  };
  int made = 0;
  for (const auto& c : kCases) {
    const std::string path = (dir.path() / ("statement" + std::to_string(++made) + ".pdf")).string();
    feb_to_mar_statement(c.header).write(path);
    auto pdf = read_pdf(path, std::nullopt);
    ASSERT_TRUE(pdf.ok()) << pdf.error();
    const StatementVerdict v = read_statement(pdf->items);
    ASSERT_TRUE(std::holds_alternative<Proven>(v)) << c.header.back() << " gave " << v.index();
    const StatementReading& reading = std::get<Proven>(v).reading;
    EXPECT_EQ(reading.doc_date, c.date) << c.header.back();
    ASSERT_EQ(reading.rows.size(), c.rows.size());
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(reading.rows[i].occurred_on, c.rows[i]) << c.header.back() << " row " << i;
  }
}

}  // namespace
}  // namespace quill
