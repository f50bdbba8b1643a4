// A statement's opening and closing printed outside its table in the forms
// banks print them: the label with a date or a currency after it, on a line
// of its own with its figure, currency and all, on the line below. Each form
// in several languages, kept with the figures it prints; a copy with either
// figure changed is never kept. So, too, the figure far from its label at
// the right edge of its block, and one label printed at both ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "banking/check.h"
#include "documents/pdf_reading.h"
#include "statement_pdf.h"
#include "support/temp_dir.h"

namespace quill {
namespace {

using testing::PdfBuilder;

// How one language prints the statement. Text is in the PDF's own encoding
// (WinAnsi): "\xE9" is é, "\x80" the euro sign.
struct Form {
  const char* name;
  const char* period;
  const char* headings[5];  // date, description, debit, credit, balance
  const char* opening_label;
  const char* closing_label;
  const char* date_separator;  // between day and month of a row's date
  bool decimal_comma;
  const char* before;  // currency printed before a summary figure
  const char* after;   // and after it
};

const Form kForms[] = {
    {"English",
     "Statement period 01/03/2024 to 31/03/2024",
     {"Date", "Description", "Debit", "Credit", "Balance"},
     "Opening balance at 01/03",
     "Closing balance in GBP",
     "/",
     false,
     "",
     " GBP"},
    {"Portuguese",
     "Per\xEDodo 01/03/2024 a 31/03/2024",
     {"Data", "Descri\xE7\xE3o",
      "D\xE9"
      "bito",
      "Cr\xE9"
      "dito",
      "Saldo"},
     "Saldo anterior em 01/03",
     "Saldo final em BRL",
     "/",
     true,
     "R$",
     ""},
    {"French",
     "P\xE9riode du 01/03/2024 au 31/03/2024",
     {"Date", "Libell\xE9",
      "D\xE9"
      "bit",
      "Cr\xE9"
      "dit",
      "Solde"},
     "Solde pr\xE9"
     "c\xE9"
     "dent au 01/03",
     "Nouveau solde EUR",
     "/",
     true,
     "",
     "\x80"},
    {"German",
     "Zeitraum 01.03.2024 bis 31.03.2024",
     {"Datum", "Buchungstext", "Soll", "Haben", "Saldo"},
     "Alter Saldo am 01.03.",
     "Neuer Saldo in EUR",
     ".",
     true,
     "EUR",
     ""},
    {"Indonesian",
     "Periode 01/03/2024 s/d 31/03/2024",
     {"Tanggal", "Keterangan", "Debet", "Kredit", "Saldo"},
     "Saldo Awal per 01/03",
     "Saldo Akhir IDR",
     "/",
     true,
     "Rp ",
     ""},
};

std::string money(int64_t cents, bool comma) {
  const int64_t m = cents < 0 ? -cents : cents;
  std::string units = std::to_string(m / 100);
  for (size_t i = units.size(); i > 3; i -= 3) units.insert(i - 3, comma ? "." : ",");
  char tail[8];
  std::snprintf(tail, sizeof tail, "%c%02lld", comma ? ',' : '.', static_cast<long long>(m % 100));
  return (cents < 0 ? "-" : "") + units + tail;
}

constexpr int64_t kOpening = 123456;
const struct {
  const char* day;
  const char* description;
  int64_t cents;
} kRows[] = {{"04", "Grocer", -4520}, {"11", "Salary", 250000}, {"18", "Rent", -120000}, {"25", "Pharmacy", -1399}};

int64_t closing() {
  int64_t balance = kOpening;
  for (const auto& r : kRows) balance += r.cents;
  return balance;
}

// Where a summary figure stands from its label: on the line below, or on
// the label's own line at the right edge of its block, far from the words.
enum class Placement { Below, FarRight };
constexpr Placement kPlacements[] = {Placement::Below, Placement::FarRight};

// The statement, its opening and closing printed as `opening` and `closing`.
PdfBuilder labelled_statement(const Form& f, Placement placement, int64_t opening, int64_t closing_printed) {
  PdfBuilder b;
  b.page().text(50, 800, f.period).text(50, 786, "IBAN DE00 1234 5678 9012 3456 78");
  auto summary = [&](float y, const char* label, int64_t cents) {
    b.text(50, y, label)
        .right_text(280, placement == Placement::Below ? y - 16 : y,
                    f.before + money(cents, f.decimal_comma) + f.after);
  };
  summary(760, f.opening_label, opening);
  const float heads[] = {50, 110, 340, 415, 490};
  for (size_t i = 0; i < 5; ++i) b.text(heads[i], 720, f.headings[i]);
  int64_t balance = kOpening;
  float y = 704;
  for (const auto& r : kRows) {
    balance += r.cents;
    b.text(50, y, std::string(r.day) + f.date_separator + "03" + (f.date_separator[0] == '.' ? "." : ""));
    b.text(110, y, r.description);
    b.right_text(r.cents >= 0 ? 450 : 380, y, money(r.cents < 0 ? -r.cents : r.cents, f.decimal_comma));
    b.right_text(530, y, money(balance, f.decimal_comma));
    y -= 14;
  }
  summary(y - 20, f.closing_label, closing_printed);
  return b;
}

bool kept(const StatementVerdict& v) {
  return std::holds_alternative<Proven>(v) || std::holds_alternative<AddsUpToPair>(v) ||
         std::holds_alternative<AddsUpDayByDay>(v);
}

StatementVerdict read(const PdfBuilder& b, const std::string& path) {
  b.write(path);
  auto pdf = read_pdf(path, std::nullopt);
  EXPECT_TRUE(pdf.ok()) << pdf.error();
  return pdf.ok() ? read_statement(pdf->items) : StatementVerdict{};
}

TEST(StatementLabels, AnEndsLabelAndItsFigureApartAreReadInEveryLanguage) {
  testing::TempDir dir;
  for (const Form& f : kForms)
    for (Placement p : kPlacements) {
      const StatementVerdict v = read(labelled_statement(f, p, kOpening, closing()), (dir.path() / "s.pdf").string());
      ASSERT_TRUE(std::holds_alternative<Proven>(v))
          << f.name << (p == Placement::Below ? ", below" : ", far right") << " gave " << v.index() << ": "
          << (std::holds_alternative<NotUnderstood>(v) && !std::get<NotUnderstood>(v).reasons.empty()
                  ? std::get<NotUnderstood>(v).reasons.front()
                  : "");
      const StatementReading& reading = std::get<Proven>(v).reading;
      EXPECT_EQ(reading.opening_balance, kOpening) << f.name;
      EXPECT_EQ(reading.closing_balance, closing()) << f.name;
      EXPECT_EQ(reading.rows.size(), std::size(kRows)) << f.name;
    }
}

TEST(StatementLabels, ACopyWithAnEndChangedIsNeverKept) {
  testing::TempDir dir;
  for (const Form& f : kForms) {
    for (Placement p : kPlacements)
      for (const auto& [opening, closing_printed] :
           {std::pair{kOpening + 1000, closing()}, std::pair{kOpening, closing() + 1000},
            std::pair{kOpening - 1, closing() - 1}}) {
        const StatementVerdict v =
            read(labelled_statement(f, p, opening, closing_printed), (dir.path() / "t.pdf").string());
        EXPECT_FALSE(kept(v)) << f.name << " kept " << opening << " to " << closing_printed;
      }
  }
}

// "Balance" over the opening and again under the table: the one before the
// table opens, the one after it closes, and a copy with either changed is
// never kept.
TEST(StatementLabels, OneLabelAtBothEndsIsToldApartByItsPlace) {
  testing::TempDir dir;
  for (Form f : kForms) {
    f.closing_label = f.headings[4];
    f.opening_label = f.headings[4];
    for (Placement p : kPlacements) {
      const StatementVerdict v = read(labelled_statement(f, p, kOpening, closing()), (dir.path() / "s.pdf").string());
      ASSERT_TRUE(std::holds_alternative<Proven>(v)) << f.name << " gave " << v.index();
      EXPECT_EQ(std::get<Proven>(v).reading.opening_balance, kOpening) << f.name;
      EXPECT_EQ(std::get<Proven>(v).reading.closing_balance, closing()) << f.name;
      for (const auto& [opening, closing_printed] :
           {std::pair{kOpening + 1000, closing()}, std::pair{kOpening, closing() + 1000}}) {
        const StatementVerdict t =
            read(labelled_statement(f, p, opening, closing_printed), (dir.path() / "t.pdf").string());
        EXPECT_FALSE(kept(t)) << f.name << " kept " << opening << " to " << closing_printed;
      }
    }
  }
}

}  // namespace
}  // namespace quill
