// Figures printed without cents: read as whole units only inside a
// WholeFigures scope, never a date, a day, a year or a reference number; and
// what a statement's page prints that grounds the form and settles whether
// its marks group thousands.
#include "banking/figures_without_cents.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "banking/shapes.h"

namespace quill {
namespace {

TEST(WholeFigures, ReadAsUnitsOnlyInTheirScope) {
  struct Case {
    const char* text;
    std::optional<int64_t> cents;  // in the scope; nothing where it is no money
  };
  const Case cases[] = {
      {"1,234", 123400},
      {"1.234.567", 123456700},
      {"12 500", 1250000},
      {"1'250", 125000},
      {"500", 50000},
      {"0", 0},
      {"\u00A54,510", 451000},
      {"4,510\u5186", 451000},
      {"\u20A9 12,000", 1200000},
      {"Rp 21.500.000", 2150000000},
      {"$124.050", 12405000},
      {"4.510 EUR", 451000},
      {"(1,234)", -123400},
      {"1,234-", -123400},
      {"-1.234", -123400},
      {"1,234 CR", 123400},
      {"1,234 DR", -123400},
      {"1,23,456", 12345600},
      {"1,234.56", 123456},  // cents read as they always are
      {"05", std::nullopt},  // a day
      {"2024", std::nullopt},
      {"700157", std::nullopt},  // a reference number
      {"12.03.2024", std::nullopt},
      {"1.234,5", std::nullopt},
      {"1,234.5", std::nullopt},
      {"12,34", 1234},  // a decimal comma and its cents
      {"1.2345", std::nullopt},
      {"1,2345", std::nullopt},
      {"1.234,567", std::nullopt},  // two marks of two kinds
      {"0,500", std::nullopt},
      {"1 234.567", std::nullopt},
  };
  for (const auto& c : cases) {
    const TokenShape outside = classify_token(c.text);
    {
      const WholeFigures scope;
      const TokenShape inside = classify_token(c.text);
      ASSERT_EQ(is_money(inside), c.cents.has_value()) << c.text;
      if (c.cents) EXPECT_EQ(money_cents(inside), *c.cents) << c.text;
    }
    // Outside the scope a figure without cents is no money; one with cents
    // reads the same.
    const bool with_cents = std::string_view(c.text).find_last_of(",.") + 3 == std::string_view(c.text).size();
    EXPECT_EQ(is_money(outside), c.cents && with_cents) << c.text;
  }
}

}  // namespace
}  // namespace quill

namespace quill {
namespace {

std::vector<TextItem> items_of(const std::vector<std::string>& texts) {
  std::vector<TextItem> items;
  float y = 700;
  for (const auto& t : texts) items.push_back(TextItem{t, 50, y -= 14, 100, 1});
  return items;
}

TEST(FiguresWithoutCents, GroundedWhereNoFigurePrintsCentsAndSettledByWhatTheMarksCanOnlyBe) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    bool printed, settled;
  };
  const Case cases[] = {
      {"a comma once in each figure", {"04/03/2024 GROCER 4,510 119,540", "Opening balance 124,050"}, true, false},
      {"a point once in each figure", {"04/03/2024 GROCER 4.510 119.540"}, true, false},
      {"a point twice in a balance", {"04/03/2024 GROCER 4.510 1.195.400"}, true, true},
      {"a comma once, a point twice", {"GROCER 4,510", "Saldo 1.195.400"}, true, false},
      {"thousands set apart by spaces", {"04/03/2024 GROCER 4 510 119 540"}, true, true},
      {"a yen sign", {"04/03/2024 GROCER \u00A54,510 \u00A5119,540"}, true, true},
      {"yen written after the figures", {"04/03/2024 GROCER 4,510\u5186 119,540\u5186"}, true, true},
      {"rupiah", {"Saldo Awal Rp 124.050", "GROCER 4.510"}, true, true},
      {"a code of a currency with cents", {"GROCER 4.510 EUR", "Saldo 119.540 EUR"}, true, false},
      {"one figure with cents", {"04/03/2024 GROCER 4,510 119,540", "Fee 1.50"}, false, false},
      {"cents set apart by spaces", {"GROCER 4 510,25"}, false, false},
      {"no figure grouped", {"04/03/2024 GROCER 450", "980", "Page 1 of 2"}, false, false},
      {"dates, years and references", {"12.03.2024 REF 700157 2024", "Tel 0800 123 456"}, false, false},
  };
  for (const auto& c : cases) {
    const FiguresWithoutCents found = figures_without_cents(items_of(c.lines));
    EXPECT_EQ(found.printed, c.printed) << c.what;
    if (c.printed) EXPECT_EQ(found.marks_settled, c.settled) << c.what;
  }
}

}  // namespace
}  // namespace quill
