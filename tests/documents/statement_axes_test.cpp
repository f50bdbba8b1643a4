// Statements written along every axis a bank's layout varies by
// (layout_generator.h), each read through the reader program as printed and
// in its four tampered copies. A layout counts as read when it is kept with
// exactly its transactions; no tampered copy is ever kept. The table of
// axes, with how many layouts each made, how many were kept right and how
// many tampered copies were refused, is printed as the test runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "banking/check.h"
#include "layout_generator.h"
#include "made_statements.h"
#include "support/verdicts.h"

namespace quill {
namespace {

using testing::Change;
using testing::GeneratedRow;
using testing::Layout;

std::string month_date(const std::string& language, int day, bool year = true) {
  char out[48];
  std::snprintf(out, sizeof out, "%02d %s%s", day, testing::words_of_language(language).months[2].c_str(),
                year ? " 2024" : "");
  return out;
}

std::vector<Layout> axes() {
  std::vector<Layout> out;
  auto add = [&](std::string axis, std::string name, auto&& change) {
    Layout l;
    l.axis = std::move(axis);
    l.name = std::move(name);
    change(l);
    out.push_back(std::move(l));
  };
  auto with_date = [&](std::string name, std::function<std::string(int)> date,
                       std::function<std::string(int)> period = nullptr) {
    add("date form", std::move(name), [&](Layout& l) {
      l.date = date;
      l.period_date = period;
    });
  };
  auto fmt = [](const char* pattern) {
    return [pattern](int day) {
      char s[48];
      std::snprintf(s, sizeof s, pattern, day);
      return std::string(s);
    };
  };
  with_date("dd/mm/yyyy", fmt("%02d/03/2024"));
  with_date("dd.mm.yyyy", fmt("%02d.03.2024"));
  with_date("yyyy-mm-dd", fmt("2024-03-%02d"));
  with_date("yyyymmdd", fmt("202403%02d"));
  with_date("dd Mon yyyy", fmt("%02d Mar 2024"));
  with_date("Mon dd, yyyy", fmt("Mar %02d, 2024"));
  with_date("dd-Mon-yy", fmt("%02d-Mar-24"));
  with_date("dd Mon, the year in the period", fmt("%02d Mar"), fmt("%02d Mar 2024"));
  with_date("mm/dd/yyyy", fmt("03/%02d/2024"));
  with_date("with a time", fmt("%02d/03/2024 09:38"));
  with_date("with a time and seconds", fmt("%02d/03/2024 09:38:15"));
  with_date("spaced separators", fmt("%02d / 03 / 2024"));
  for (const char* language : {"de", "fr", "es", "pt", "it", "nl", "ms", "id", "af"})
    add("language", language, [&](Layout& l) {
      l.language = language;
      l.date = [language](int day) { return month_date(language, day); };
    });
  add("column order", "money in before money out", [](Layout& l) { l.columns = Layout::Columns::InOutBalance; });
  add("column order", "description after the figures", [](Layout& l) { l.columns = Layout::Columns::DescriptionLast; });
  add("column order", "date after the figures", [](Layout& l) { l.columns = Layout::Columns::DateLast; });
  for (const auto& style :
       std::vector<std::pair<const char*, Layout::Sign>>{{"leading minus", Layout::Sign::LeadingMinus},
                                                         {"trailing minus", Layout::Sign::TrailingMinus},
                                                         {"parentheses", Layout::Sign::Parentheses},
                                                         {"plus and minus", Layout::Sign::PlusMinus},
                                                         {"DR and CR in the figure", Layout::Sign::MarkerInFigure},
                                                         {"Dr and Cr as words", Layout::Sign::MarkerWords}})
    add("one signed money column", style.first, [&](Layout& l) {
      l.columns = Layout::Columns::SignedBalance;
      l.sign = style.second;
    });
  add("fee column", "fees taken on the same line", [](Layout& l) {
    l.fee_column = true;
    l.rows = testing::generated_fee_rows;
  });
  add("balance once per day", "on each day's last row", [](Layout& l) { l.balance_once_per_day = true; });
  add("day-end balances", "a line of its own after each day", [](Layout& l) { l.day_end_lines = true; });
  add("page break", "inside a row", [](Layout& l) { l.page_break_inside_row = true; });
  add("summary box", "none: a balance brought forward", [](Layout& l) { l.summary = Layout::Summary::None; });
  add("summary box", "labels over the figures", [](Layout& l) { l.summary = Layout::Summary::Headings; });
  add("summary box", "label and figure as one run", [](Layout& l) { l.summary = Layout::Summary::OneRun; });
  add("figures", "without a leading zero", [](Layout& l) {
    l.no_leading_zero = true;
    l.rows = [] {
      auto rows = testing::generated_rows();
      rows[6].cents = 45;
      return rows;
    };
  });
  add("notes", "beside the balance", [](Layout& l) { l.note_right_of_balance = true; });
  add("references", "a column of them before the figures", [](Layout& l) { l.reference_column = true; });
  add("overdraft", "printed without a sign", [](Layout& l) { l.overdraft_bare = true; });
  for (const char* language : {"en", "de", "fr", "es", "nl", "id"})
    add("sections by way", std::string("titled in ") + language, [&](Layout& l) {
      l.sections = true;
      l.language = language;
      if (std::string(language) != "en") l.date = [language](int day) { return month_date(language, day); };
    });
  for (const char* language : {"en", "de", "es", "pt", "id", "af"})
    add("card", std::string("payment marked CR, ") + language, [&](Layout& l) {
      l.card = Layout::Card::MarkedCR;
      l.language = language;
      l.rows = testing::generated_card_rows;
      if (std::string(language) != "en") l.date = [language](int day) { return month_date(language, day); };
    });
  add("card", "payment with a trailing minus", [](Layout& l) {
    l.card = Layout::Card::TrailingMinus;
    l.rows = testing::generated_card_rows;
  });
  return out;
}

// Whether a kept reading holds exactly the statement's facts.
std::string differs(const StatementReading& r, const testing::ExpectedFacts& want) {
  if (r.opening_balance != want.opening)
    return "opening " + std::to_string(r.opening_balance) + " not " + std::to_string(want.opening);
  if (r.closing_balance != want.closing)
    return "closing " + std::to_string(r.closing_balance) + " not " + std::to_string(want.closing);
  std::vector<testing::ExpectedRow> got;
  for (const auto& row : r.rows)
    got.push_back({row.occurred_on.value_or("none"), row.amount, row.direction == Direction::In});
  auto wanted = want.rows;
  auto key = [](const testing::ExpectedRow& a, const testing::ExpectedRow& b) {
    return std::tie(a.date, a.amount, a.in) < std::tie(b.date, b.amount, b.in);
  };
  std::sort(got.begin(), got.end(), key);
  std::sort(wanted.begin(), wanted.end(), key);
  if (got != wanted) {
    std::string s = std::to_string(got.size()) + " rows, not " + std::to_string(wanted.size()) + ":";
    for (size_t i = 0; i < got.size() && i < wanted.size(); ++i)
      if (!(got[i] == wanted[i])) {
        s += " " + got[i].date + " " + std::to_string(got[i].amount) + (got[i].in ? " in" : " out") + " where " +
             wanted[i].date + " " + std::to_string(wanted[i].amount) + (wanted[i].in ? " in" : " out");
        break;
      }
    return s;
  }
  return "";
}

class StatementAxes : public testing::MadeStatements {};

TEST_F(StatementAxes, EveryAxisIsReadAndNoTamperedCopyIsKept) {
  struct Tally {
    int made = 0, right = 0, tampered = 0, refused = 0;
  };
  std::map<std::string, Tally> by_axis;
  std::vector<std::string> axis_order;
  for (const Layout& layout : axes()) {
    if (!by_axis.contains(layout.axis)) axis_order.push_back(layout.axis);
    Tally& tally = by_axis[layout.axis];
    const std::vector<GeneratedRow> rows = layout.rows ? layout.rows() : testing::generated_rows();
    const std::string name = layout.axis + ", " + layout.name;
    ++tally.made;
    const auto genuine = testing::generate_statement(layout, rows);
    const StatementVerdict v = verdict(genuine.pdf);
    if (const StatementReading* r = kept_reading(v)) {
      const std::string wrong = differs(*r, testing::expected_facts(layout, rows));
      EXPECT_EQ(wrong, "") << name << " was kept with other facts";
      if (wrong.empty()) ++tally.right;
    } else {
      ADD_FAILURE() << name << " was not kept: " << testing::verdict_said(v);
    }
    std::vector<std::pair<std::string, Change>> changes = {{"one amount changed", {.amount_row = 4}},
                                                           {"one row removed", {.removed = 3}},
                                                           {"the closing changed", {.closing = true}}};
    if (genuine.prints_balances) changes.push_back({"one balance changed", {.balance_row = 2}});
    if (layout.sections) changes.push_back({"one total changed", {.total = true}});
    for (const auto& [what, change] : changes) {
      ++tally.tampered;
      const StatementVerdict t = verdict(testing::generate_statement(layout, rows, change).pdf);
      EXPECT_FALSE(testing::kept(t)) << name << ", " << what << ", was kept";
      if (!testing::kept(t)) ++tally.refused;
    }
  }
  std::printf("%-26s %8s %11s %9s %8s\n", "axis", "layouts", "kept right", "tampered", "refused");
  for (const auto& axis : axis_order) {
    const Tally& t = by_axis[axis];
    std::printf("%-26s %8d %11d %9d %8d\n", axis.c_str(), t.made, t.right, t.tampered, t.refused);
  }
}

}  // namespace
}  // namespace quill
