// Short month names that are never read alone, settled by a date elsewhere on
// the page that writes the month out: "Maa" where the statement prints
// "14 Maart 2024", "Out" beside "1 de outubro de 2025", "Lut" beside
// "3 luty 2025"; nothing where the page gives no such ground or gives two.
#include "banking/printed_months.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "banking/dates.h"
#include "banking/shapes.h"

namespace quill {
namespace {

std::vector<TextItem> runs(std::initializer_list<const char*> texts) {
  std::vector<TextItem> out;
  float y = 700;
  for (const char* t : texts) out.push_back(TextItem{t, 50, y -= 12, 200});
  return out;
}

struct PrintedMonthCase {
  const char* why;
  std::vector<const char*> page;
  const char* short_name;
  std::optional<uint32_t> month;
};

class PrintedMonthsRead : public ::testing::TestWithParam<PrintedMonthCase> {};

TEST_P(PrintedMonthsRead, SettlesAShortNameOnlyByADateWrittenOut) {
  const PrintedMonthCase& c = GetParam();
  std::vector<TextItem> items;
  for (const char* t : c.page) items.push_back(TextItem{t, 50, 700 - 12.0f * static_cast<float>(items.size()), 200});
  const PrintedMonths scope(items);
  EXPECT_EQ(month_from_name(c.short_name), c.month) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintedMonthsRead,
    ::testing::Values(
        PrintedMonthCase{"Afrikaans period", {"Staat Periode : 14 Februarie 2024 tot 14 Maart 2024"}, "Maa", 3},
        PrintedMonthCase{"Portuguese, joined by de", {"Extrato de 1 de outubro de 2025"}, "out", 10},
        PrintedMonthCase{"Polish, upper case", {"Okres 1 LUTY 2025 - 28 LUTY 2025"}, "Lut.", 2},
        PrintedMonthCase{"the name without a day before it", {"Maart", "Outubro 2025"}, "maa", std::nullopt},
        PrintedMonthCase{"a word that only begins a month's name", {"1 maal per jaar"}, "maa", std::nullopt},
        PrintedMonthCase{
            "two months begun by the same letters", {"1 lipiec 2025", "2 lipanj 2025"}, "lip", std::nullopt},
        PrintedMonthCase{"two letters are too few", {"14 Maart 2024"}, "ma", std::nullopt},
        PrintedMonthCase{"a day beyond the month's last", {"41 Maart"}, "maa", std::nullopt},
        PrintedMonthCase{"another excluded name stays excluded", {"14 Maart 2024"}, "out", std::nullopt}));

TEST(PrintedMonths, ReadsNothingOutsideItsScope) {
  {
    const PrintedMonths scope(runs({"14 Maart 2024"}));
    EXPECT_EQ(month_from_name("Maa"), 3u);
    EXPECT_EQ(parse_date_token("01 Maa").value_or(DateToken{}).second, 3u);
    {
      // An inner scope answers from its own page alone.
      const PrintedMonths inner(runs({"1 de outubro de 2025"}));
      EXPECT_FALSE(month_from_name("Maa"));
      EXPECT_EQ(month_from_name("out"), 10u);
    }
    EXPECT_EQ(month_from_name("Maa"), 3u);
  }
  EXPECT_FALSE(month_from_name("Maa"));
  EXPECT_FALSE(parse_date_token("01 Maa"));
}

// A statement's shapes are remembered inside its scope: a row's "01 Maa" is
// its date while the page writes "Maart" out, and no date of the next
// statement, which does not.
TEST(PrintedMonths, TheShapesRememberedForAStatementAreItsOwn) {
  {
    const PrintedMonths scope(runs({"14 Maart 2024"}));
    const PrintedShapeMemo shapes_once;
    EXPECT_TRUE(is_date(classify_printed_token("01 Maa")));
    EXPECT_TRUE(is_date(classify_printed_token("01 Maa")));
  }
  const PrintedMonths next(runs({"Rekeningstaat"}));
  const PrintedShapeMemo shapes_once;
  EXPECT_FALSE(is_date(classify_printed_token("01 Maa")));
}

}  // namespace
}  // namespace quill
