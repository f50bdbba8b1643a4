// Statements whose rows are printed in bands: each dated line holds the
// date, the figures and perhaps a few words, and the row's description goes
// on lines above and below it. Each layout is made as a PDF and read through
// the reader program: every kept row must carry its own lines (above, its
// dated line's words, below, in that order) and none of its neighbour's,
// and the tampered copies must not be kept. Beside them, plain layouts (the
// description on the dated line, continuation lines under it) read as
// before.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "banking/check.h"
#include "layout_generator.h"
#include "made_statements.h"
#include "support/verdicts.h"

namespace quill {
namespace {

using testing::Change;
using testing::PdfBuilder;

struct BandRow {
  int day;  // of March 2024
  std::vector<std::string> above;
  std::string on_line;  // words on the dated line itself, if any
  std::vector<std::string> below;
  int64_t cents;  // positive money in, negative money out
};

struct BandLayout {
  std::string name;
  std::string language = "en";
  std::vector<BandRow> rows;
  float step = 10;  // from one line of a band to the next
  float gap = 12;   // added between two bands
  // Band lines centred over the descriptions rather than starting at them.
  bool centred = false;
  // A page break before this row's dated line (its lines above stay on the
  // page before), or after it (its lines below go on the next page).
  int break_before_dated = -1;
  int break_after_dated = -1;
};

constexpr int64_t kOpening = 250000;

std::string band_date(const std::string& language, int day) {
  char out[16];
  std::snprintf(out, sizeof out, language == "de" ? "%02d.03.2024" : "%02d/03/2024", day);
  return out;
}

// The row's whole description as the reader keeps it.
std::string description_of(const BandRow& r) {
  std::string out;
  auto add = [&](const std::string& words) {
    if (words.empty()) return;
    if (!out.empty()) out.push_back(' ');
    out += words;
  };
  for (const auto& l : r.above) add(l);
  add(r.on_line);
  for (const auto& l : r.below) add(l);
  return out;
}

PdfBuilder band_statement(const BandLayout& layout, const Change& change = {}) {
  const auto& w = testing::words_of_language(layout.language);
  auto money = [&](int64_t c) { return testing::generated_money(c, layout.language); };
  auto date = [&](int day) { return band_date(layout.language, day); };
  constexpr float kDateX = 50, kDescX = 110, kDescCentre = 190, kOutR = 380, kInR = 450, kBalanceR = 530;
  int64_t closing = kOpening;
  for (const auto& r : layout.rows) closing += r.cents;

  PdfBuilder b;
  b.page().text(50, 800, w.title);
  b.text(50, 786, w.period_from + " " + date(1) + " " + w.period_to + " " + date(31));
  b.text(50, 772, "Account 4400 1200 7788 3391");
  b.text(50, 752, w.opening).right_text(300, 752, money(kOpening));
  b.text(50, 738, w.closing).right_text(300, 738, money(closing + (change.closing ? 100 : 0)));
  float y = 0;
  auto headings = [&](float at) {
    b.text(kDateX, at, w.date).text(kDescX, at, w.description);
    b.right_text(kOutR, at, w.out).right_text(kInR, at, w.in).right_text(kBalanceR, at, w.balance);
    y = at - 18;
  };
  headings(712);
  auto words_x = [&](const std::string& words) {
    return layout.centred ? kDescCentre - PdfBuilder::text_width(words, 9) / 2 : kDescX;
  };
  auto band_line = [&](const std::string& words) {
    b.text(words_x(words), y, words);
    y -= layout.step;
  };
  int64_t balance = kOpening;
  for (size_t i = 0; i < layout.rows.size(); ++i) {
    const BandRow& r = layout.rows[i];
    balance += r.cents;
    if (static_cast<int>(i) == change.removed) continue;
    for (const auto& l : r.above) band_line(l);
    if (static_cast<int>(i) == layout.break_before_dated) {
      b.page();
      headings(800);
    }
    b.text(kDateX, y, date(r.day));
    if (!r.on_line.empty()) b.text(words_x(r.on_line), y, r.on_line);
    const int64_t amount = (r.cents < 0 ? -r.cents : r.cents) + (static_cast<int>(i) == change.amount_row ? 100 : 0);
    b.right_text(r.cents < 0 ? kOutR : kInR, y, money(amount));
    b.right_text(kBalanceR, y, money(balance + (static_cast<int>(i) == change.balance_row ? 100 : 0)));
    y -= layout.step;
    if (static_cast<int>(i) == layout.break_after_dated) {
      b.page();
      headings(800);
    }
    for (const auto& l : r.below) band_line(l);
    y -= layout.gap;
  }
  return b;
}

// Transactions whose descriptions are printed one line above and one below
// the dated line, which holds a reference.
std::vector<BandRow> three_line_rows() {
  return {{4, {"CARD PAYMENT GROCER"}, "REF 40411", {"MARKET HALL EASTBY"}, -4510},
          {4, {"STANDING ORDER RENT"}, "REF 40412", {"NORTH LETTINGS LTD"}, -95000},
          {9, {"BANK GIRO CREDIT"}, "REF 90901", {"ACME PAYROLL MARCH"}, 215000},
          {13, {"DIRECT DEBIT POWER"}, "REF 13130", {"ELECTRIC COMPANY PLC"}, -8834},
          {18, {"CASH WITHDRAWAL"}, "REF 18181", {"ATM HIGH STREET 2"}, -10000}};
}

// Bands of different heights: no line above, two below, a dated line with
// its own words and nothing around it.
std::vector<BandRow> uneven_rows() {
  return {
      {3, {"UEBERWEISUNG"}, "", {"STADTWERKE NORD", "KUNDENNR 5512"}, -6120}, {6, {}, "GUTSCHRIFT GEHALT", {}, 180000},
      {11, {"LASTSCHRIFT", "VERSICHERUNG AG"}, "", {"VERTRAG 7781"}, -3450},  {15, {"KARTENZAHLUNG"}, "", {}, -2299},
      {22, {"DAUERAUFTRAG"}, "", {"MIETE MAERZ", "WOHNBAU GMBH"}, -72000},    {27, {}, "ZINSEN", {"HABENZINS"}, 137}};
}

std::vector<BandRow> one_above_two_below_rows() {
  return {{2, {"VIREMENT RECU"}, "", {"ACME SARL", "SALAIRE MARS"}, 190000},
          {5, {"PRELEVEMENT"}, "", {"EDF ENERGIE", "FACTURE 8812"}, -7645},
          {8, {"PAIEMENT CARTE"}, "", {"BOULANGERIE DU PORT", "CARTE 4471"}, -1280},
          {19, {"RETRAIT DAB"}, "", {"AGENCE CENTRE", "CARTE 4471"}, -6000}};
}

std::vector<BandLayout> band_layouts() {
  std::vector<BandLayout> out;
  out.push_back({"rows on three lines, blank gaps", "en", three_line_rows(), 10, 12});
  out.push_back({"rows on three lines, blank gaps", "de", three_line_rows(), 10, 12});
  out.push_back({"one line above, two below", "fr", one_above_two_below_rows(), 11, 9});
  out.push_back({"uneven bands", "de", uneven_rows(), 10, 10});
  out.push_back({"uneven bands", "en", uneven_rows(), 10, 10});
  // Lines of a band set closer than a line's height, centred over the
  // descriptions, the bands a line's height apart.
  BandLayout tight{"tight centred bands", "en", three_line_rows(), 4, 14};
  tight.centred = true;
  out.push_back(tight);
  tight.language = "id";
  tight.rows = uneven_rows();
  out.push_back(tight);
  BandLayout broken{"page break under a row's lines above", "en", three_line_rows(), 10, 12};
  broken.break_before_dated = 2;
  out.push_back(broken);
  broken.language = "de";
  broken.rows = uneven_rows();
  broken.break_before_dated = 2;
  out.push_back(broken);
  broken = {"page break over a row's lines below", "en", three_line_rows(), 10, 12};
  broken.break_after_dated = 2;
  out.push_back(broken);
  broken.language = "fr";
  broken.rows = one_above_two_below_rows();
  out.push_back(broken);
  return out;
}

class StatementBands : public testing::MadeStatements {};

TEST_F(StatementBands, EachRowKeepsTheLinesOfItsOwnBand) {
  for (const auto& layout : band_layouts()) {
    const std::string name = layout.name + " (" + layout.language + ")";
    std::string said;
    const auto reading = kept_of(band_statement(layout), &said);
    ASSERT_TRUE(reading) << name << " was not kept: " << said;
    EXPECT_EQ(reading->opening_balance, kOpening) << name;
    ASSERT_EQ(reading->rows.size(), layout.rows.size()) << name;
    for (size_t i = 0; i < layout.rows.size(); ++i) {
      const BandRow& want = layout.rows[i];
      const StatementRow& got = reading->rows[i];
      char day[16];
      std::snprintf(day, sizeof day, "2024-03-%02d", want.day);
      EXPECT_EQ(got.occurred_on.value_or(""), day) << name << " row " << i;
      EXPECT_EQ(got.amount, want.cents < 0 ? -want.cents : want.cents) << name << " row " << i;
      EXPECT_EQ(got.description.value_or(""), description_of(want)) << name << " row " << i;
    }
  }
}

TEST_F(StatementBands, TamperedCopiesAreNotKept) {
  const Change changes[] = {
      {.amount_row = 1}, {.balance_row = 2}, {.removed = 3}, {.closing = true}, {.amount_row = 0}};
  for (const auto& layout : band_layouts())
    for (const auto& change : changes) {
      std::string said;
      EXPECT_FALSE(kept_of(band_statement(layout, change), &said))
          << layout.name << " (" << layout.language << ") kept with amount_row " << change.amount_row << " balance_row "
          << change.balance_row << " removed " << change.removed << " closing " << change.closing;
    }
}

// Lines spaced evenly between dated lines tell no band apart: the reader
// reads them as it reads continuation lines under a dated line.
struct PlainCase {
  const char* name;
  float continuation_step;  // from a dated line down to its continuation
  float row_step;           // from a continuation line down to the next dated line
};

TEST_F(StatementBands, PlainLayoutsKeepTheirContinuationLinesBelow) {
  const PlainCase cases[] = {
      {"evenly spaced", 14, 14},
      {"continuation set closer", 10, 14},
  };
  for (const auto& c : cases) {
    const auto& w = testing::words_of_language("en");
    PdfBuilder b;
    b.page().text(50, 800, w.title).text(50, 786, "Statement period 01/03/2024 to 31/03/2024");
    b.text(50, 752, w.opening).right_text(300, 752, "1,240.50").text(50, 738, w.closing);
    b.right_text(300, 738, "1,065.40");
    b.text(50, 712, w.date).text(110, 712, w.description).right_text(380, 712, w.out);
    b.right_text(450, 712, w.in).right_text(530, 712, w.balance);
    float y = 694;
    struct Row {
      const char* date;
      const char* words;
      const char* more;
      bool in;
      const char* amount;
      const char* balance;
    };
    const Row rows[] = {{"04/03/2024", "CARD PAYMENT TO GROCER", "ON 03 MAR", false, "45.10", "1,195.40"},
                        {"09/03/2024", "SALARY ACME LTD", "", true, "100.00", "1,295.40"},
                        {"13/03/2024", "DIRECT DEBIT POWER CO", "REF 1313 MARCH", false, "230.00", "1,065.40"}};
    for (const auto& r : rows) {
      b.text(50, y, r.date).text(110, y, r.words).right_text(r.in ? 450 : 380, y, r.amount);
      b.right_text(530, y, r.balance);
      if (*r.more) {
        y -= c.continuation_step;
        b.text(110, y, r.more);
      }
      y -= c.row_step;
    }
    std::string said;
    const auto reading = kept_of(b, &said);
    ASSERT_TRUE(reading) << c.name << ": " << said;
    std::vector<std::string> got;
    for (const auto& r : reading->rows) got.push_back(r.description.value_or(""));
    const std::vector<std::string> want = {"CARD PAYMENT TO GROCER ON 03 MAR", "SALARY ACME LTD",
                                           "DIRECT DEBIT POWER CO REF 1313 MARCH"};
    EXPECT_EQ(got, want) << c.name;
  }
}

}  // namespace
}  // namespace quill
