// The dates of made-up statements read through the reader program, in five
// languages: dates that read day first and month first alike are kept only
// where the page settles their order (a period in numbers or in words, a
// balance line's date, a day above 12, a statement date), each as printed,
// and refused where nothing printed does; a date printed once for a day's
// rows dates them, and a row printed without one in a list that dates every
// row keeps none. Every tampered copy is refused.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "banking/check.h"
#include "banking/verdict.h"
#include "documents/layout_generator.h"
#include "documents/pdf_reading.h"
#include "support/temp_dir.h"
#include "support/verdicts.h"

namespace quill {
namespace {

using testing::PdfBuilder;

struct DatedRow {
  std::string printed;  // the date as the row prints it; empty for none
  std::string payee;
  int64_t cents;               // positive money in, negative money out
  const char* kept = nullptr;  // the date a sound reading keeps, nullptr for none
};

struct DatedStatement {
  const char* what;
  std::string language;
  std::vector<std::string> header;  // lines above the summary
  std::vector<DatedRow> rows;
  // A balance line at the top of the table, dated as printed ("" for none).
  std::string opening_line_date;
  // Kept with its rows' dates and this statement date, or refused as dates
  // read either way.
  bool kept;
  const char* statement_date = nullptr;
  // No balance beside the rows: kept only as adding up to the summary's pair.
  bool no_balances = false;
  // The row that starts a new page, under the headings printed again.
  int new_page_at = -1;
};

constexpr int64_t kOpening = 120000;

// The statement drawn, with the first row's amount 1.00 more when tampered.
PdfBuilder draw(const DatedStatement& s, bool tampered) {
  const testing::LanguageWords& w = testing::words_of_language(s.language);
  auto money = [&](int64_t c) { return testing::generated_money(c, s.language); };
  int64_t closing = kOpening;
  for (const auto& r : s.rows) closing += r.cents;
  PdfBuilder b;
  b.page().text(50, 800, w.title);
  float y = 786;
  for (const auto& line : s.header) {
    b.text(50, y, line);
    y -= 14;
  }
  b.text(50, y, w.opening).right_text(300, y, money(kOpening));
  b.text(50, y - 14, w.closing).right_text(300, y - 14, money(closing));
  y -= 40;
  auto headings = [&] {
    b.text(50, y, w.date).text(120, y, w.description).right_text(380, y, w.out).right_text(450, y, w.in);
    if (!s.no_balances) b.right_text(530, y, w.balance);
    y -= 16;
  };
  headings();
  const float balance_r = s.no_balances ? 450 : 530;
  if (!s.opening_line_date.empty()) {
    b.text(50, y, s.opening_line_date).text(120, y, w.opening).right_text(balance_r, y, money(kOpening));
    y -= 14;
  }
  int64_t balance = kOpening;
  for (size_t i = 0; i < s.rows.size(); ++i) {
    const DatedRow& r = s.rows[i];
    if (static_cast<int>(i) == s.new_page_at) {
      b.page();
      y = 800;
      headings();
    }
    balance += r.cents;
    const int64_t amount = (r.cents < 0 ? -r.cents : r.cents) + (tampered && i == 0 ? 100 : 0);
    if (!r.printed.empty()) b.text(50, y, r.printed);
    b.text(120, y, r.payee).right_text(r.cents < 0 ? 380 : 450, y, money(amount));
    if (!s.no_balances) b.right_text(530, y, money(balance));
    y -= 14;
  }
  return b;
}

// A salary and a rent on the 5th of January, February and March 2026, the
// dates written dd/mm/yyyy with `separator` between their numbers.
std::vector<DatedRow> fifths(char separator) {
  std::vector<DatedRow> rows;
  const char* kept[] = {"2026-01-05", "2026-02-05", "2026-03-05"};
  for (int m = 1; m <= 3; ++m) {
    const std::string date = std::string("05") + separator + "0" + std::to_string(m) + separator + "2026";
    rows.push_back({date, "SALARY ACME", 250000, kept[m - 1]});
    rows.push_back({date, "RENT TRANSFER", -95000, kept[m - 1]});
  }
  return rows;
}

// A loan repaid on the 1st of each month of 2025.
std::vector<DatedRow> yearly_loan() {
  static const char* kept[] = {"2025-01-01", "2025-02-01", "2025-03-01", "2025-04-01", "2025-05-01", "2025-06-01",
                               "2025-07-01", "2025-08-01", "2025-09-01", "2025-10-01", "2025-11-01", "2025-12-01"};
  std::vector<DatedRow> rows;
  for (int m = 1; m <= 12; ++m)
    rows.push_back(
        {std::string("01/") + (m < 10 ? "0" : "") + std::to_string(m) + "/2025", "LOAN REPAYMENT", -8000, kept[m - 1]});
  return rows;
}

// The fifths moved to the 15th: every date reads one way alone.
std::vector<DatedRow> fifteenths(char separator) {
  std::vector<DatedRow> rows = fifths(separator);
  const char* kept[] = {"2026-01-15", "2026-02-15", "2026-03-15"};
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].printed[0] = '1';
    rows[i].kept = kept[i / 2];
  }
  return rows;
}

// Three rows of March 2026, the second printed with its date or without,
// then `rest`.
std::vector<DatedRow> march(bool second_dated, std::vector<DatedRow> rest) {
  std::vector<DatedRow> rows = {{"05/03/2026", "GROCER", -4510, "2026-03-05"},
                                {second_dated ? "05/03/2026" : "", "PARKING", -1200, "2026-03-05"},
                                {"09/03/2026", "SALARY ACME", 215000, "2026-03-09"}};
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

const DatedStatement kStatements[] = {
    // Settled by a period in words.
    {"en, period in words",
     "en",
     {"Statement period 1 January 2026 to 31 March 2026"},
     fifths('/'),
     "",
     true,
     "2026-03-31"},
    {"de, period in words, dotted dates",
     "de",
     {"Zeitraum 01. Januar 2026 bis 31. M\xe4rz 2026"},
     fifths('.'),
     "",
     true,
     "2026-03-31"},
    {"fr, period in words", "fr", {"P\xe9riode du 1er janvier au 31 mars 2026"}, fifths('/'), "", true, "2026-03-31"},
    {"es, period in words",
     "es",
     {"Periodo del 1 de enero al 31 de marzo de 2026"},
     fifths('/'),
     "",
     true,
     "2026-03-31"},
    {"pt, period in words",
     "pt",
     {"Per\xedodo de 1 de janeiro a 31 de mar\xe7o de 2026"},
     fifths('/'),
     "",
     true,
     "2026-03-31"},
    // Settled by a period in numbers.
    {"es, period in numbers", "es", {"Periodo del 01/01/2026 al 31/03/2026"}, fifths('/'), "", true, "2026-03-31"},
    {"pt, period in numbers", "pt", {"Per\xedodo de 01/01/2026 a 31/03/2026"}, fifths('/'), "", true, "2026-03-31"},
    // Settled by a balance line dated on the last day of the year before.
    {"en, a balance line dated 31/12", "en", {"Account 4400 1200 7788"}, fifths('/'), "31/12/2025", true, nullptr},
    {"de, a balance line dated 31.12", "de", {"Konto 4400 1200 7788"}, fifths('.'), "31.12.2025", true, nullptr},
    // Settled by the statement's own date: month first, its rows of May
    // would come after it.
    {"fr, a statement date", "fr", {"Date d'arr\xeat\xe9 01/04/2026"}, fifths('/'), "", true, "2026-04-01"},
    // The date it prints as its own is its date, not its period's end.
    {"de, a statement date beside the period",
     "de",
     {"Datum 01.04.2026", "Zeitraum 01.01.2026 bis 31.03.2026"},
     fifths('.'),
     "",
     true,
     "2026-04-01"},
    // Nothing settles them.
    {"en, nothing settles", "en", {"Account 4400 1200 7788"}, fifths('/'), "", false},
    {"de, nothing settles", "de", {"Konto 4400 1200 7788"}, fifths('.'), "", false},
    {"fr, a period both readings fit", "fr", {"P\xe9riode du 1er janvier au 31 mai 2026"}, fifths('/'), "", false},
    {"es, a period both readings fit", "es", {"Periodo del 01/01/2026 al 06/05/2026"}, fifths('/'), "", false},
    {"en, a yearly loan", "en", {"Statement period 1 January 2025 to 31 December 2025"}, yearly_loan(), "", false},
    {"en, a yearly loan with its statement date",
     "en",
     {"Statement period 1 January 2025 to 31 December 2025", "Statement date 31/12/2025"},
     yearly_loan(),
     "",
     true,
     "2025-12-31"},
    // Without a running balance, kept for the person to confirm.
    {"en, no running balance, a balance line dated 31/12",
     "en",
     {"Account 4400 1200 7788"},
     fifths('/'),
     "31/12/2025",
     true,
     nullptr,
     true},
    {"de, no running balance, nothing settles", "de", {"Konto 4400 1200 7788"}, fifths('.'), "", false, nullptr, true},
    // Controls: the same layouts on the 15th.
    {"en, control", "en", {"Account 4400 1200 7788"}, fifteenths('/'), "", true, nullptr},
    {"de, control", "de", {"Konto 4400 1200 7788"}, fifteenths('.'), "", true, nullptr},
    {"pt, control", "pt", {"Conta 4400 1200 7788"}, fifteenths('/'), "", true, nullptr},
    {"fr, control without a running balance",
     "fr",
     {"Compte 4400 1200 7788"},
     fifteenths('/'),
     "",
     true,
     nullptr,
     true},
    // A date printed once for a day's rows dates the rows under it; a row
    // without a date in a list that prints every row's own keeps none.
    {"en, a date once per day",
     "en",
     {"Statement period 01/03/2026 to 31/03/2026"},
     march(false, {{"", "BOOK SHOP", -2299, "2026-03-09"}}),
     "",
     true,
     "2026-03-31"},
    // A page's rows are its own: the date printed last on the page before
    // dates none of them.
    {"en, a date once per day, a page opening without one",
     "en",
     {"Statement period 01/03/2026 to 31/03/2026"},
     march(false, {{"", "BOOK SHOP", -2299, nullptr}, {"12/03/2026", "CINEMA", -1800, "2026-03-12"}}),
     "",
     true,
     "2026-03-31",
     false,
     3},
    {"en, an undated row among rows dated each",
     "en",
     {"Statement period 01/03/2026 to 31/03/2026"},
     march(true, {{"", "INTEREST CHARGED", -310, nullptr}}),
     "",
     true,
     "2026-03-31"},
};

TEST(StatementDateOrder, KeptAsPrintedOrRefused) {
  testing::TempDir dir;
  int made = 0;
  for (const DatedStatement& s : kStatements) {
    for (const bool tampered : {false, true}) {
      const std::string path = (dir.path() / ("statement" + std::to_string(++made) + ".pdf")).string();
      draw(s, tampered).write(path);
      auto pdf = read_pdf(path, std::nullopt);
      ASSERT_TRUE(pdf.ok()) << pdf.error();
      const StatementVerdict v = read_statement(pdf->items);
      const StatementReading* kept = kept_reading(v);
      if (tampered) {
        EXPECT_FALSE(kept) << s.what << ": the tampered copy was kept";
        continue;
      }
      if (!s.kept) {
        EXPECT_EQ(testing::held_reasons(v), std::vector<std::string>{kDatesEitherWay}) << s.what;
        continue;
      }
      ASSERT_TRUE(kept) << s.what << ": " << testing::verdict_said(v);
      EXPECT_EQ(kept->doc_date, s.statement_date ? std::optional<std::string>(s.statement_date) : std::nullopt)
          << s.what;
      ASSERT_EQ(kept->rows.size(), s.rows.size()) << s.what;
      for (size_t i = 0; i < s.rows.size(); ++i)
        EXPECT_EQ(kept->rows[i].occurred_on,
                  s.rows[i].kept ? std::optional<std::string>(s.rows[i].kept) : std::optional<std::string>())
            << s.what << " row " << i;
    }
  }
}

}  // namespace
}  // namespace quill
