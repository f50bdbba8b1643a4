// Statements written along every axis a bank's layout varies by
// (layout_generator.h), each read through the reader program as printed and
// in its tampered copies. A layout counts as read when it is kept with
// exactly its facts (statement_judge.h: every row's date, amount, way,
// balance and description, the opening, the closing; a statement date the
// reader did not find is counted, not failed); no tampered copy is ever
// kept. Every two values of different axes that can be printed together are
// crossed too: such a layout may be refused, never kept wrong. The tables,
// with how many layouts each axis or pair of axes made, how they were read
// and how many tampered copies were refused, are printed as the test runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "banking/check.h"
#include "layout_generator.h"
#include "made_statements.h"
#include "statement_judge.h"
#include "support/verdicts.h"

namespace quill {
namespace {

using testing::Change;
using testing::GeneratedRow;
using testing::Layout;

std::string month_date(const std::string& language, const testing::Day& d, bool year = true) {
  char out[48];
  std::snprintf(out, sizeof out, "%02d %s%s", d.day, testing::short_month(language, d.month).c_str(),
                year ? (" " + std::to_string(d.year)).c_str() : "");
  return out;
}

// One value of one axis: what it changes of the plain layout.
struct AxisValue {
  std::string axis;
  std::string name;
  std::function<void(Layout&)> apply;
};

std::vector<AxisValue> axes() {
  std::vector<AxisValue> out;
  auto add = [&](std::string axis, std::string name, std::function<void(Layout&)> change) {
    out.push_back({std::move(axis), std::move(name), std::move(change)});
  };
  // A date form writes month names in the statement's language, whichever
  // value of another axis chose it.
  using Form = std::function<std::string(const std::string& language, const testing::Day&)>;
  auto with_date = [&](std::string name, Form date, Form period = nullptr) {
    add("date form", std::move(name), [date, period](Layout& l) {
      l.date = [date, language = l.language](const testing::Day& d) { return date(language, d); };
      l.period_date = nullptr;
      if (period)
        l.period_date = [period, language = l.language](const testing::Day& d) { return period(language, d); };
    });
  };
  // The day of a March 2024 row in `pattern`.
  auto fmt = [](const char* pattern) {
    return [pattern](const std::string&, const testing::Day& d) {
      char s[48];
      std::snprintf(s, sizeof s, pattern, d.day);
      return std::string(s);
    };
  };
  // The short name of the row's month in the statement's language.
  auto mon = [](const std::string& language, const testing::Day& d) { return testing::short_month(language, d.month); };
  auto two = [](int n) {
    char s[8];
    std::snprintf(s, sizeof s, "%02d", n);
    return std::string(s);
  };
  with_date("dd/mm/yyyy", fmt("%02d/03/2024"));
  with_date("dd.mm.yyyy", fmt("%02d.03.2024"));
  with_date("yyyy-mm-dd", fmt("2024-03-%02d"));
  with_date("yyyymmdd", fmt("202403%02d"));
  with_date("dd Mon yyyy",
            [=](const std::string& l, const testing::Day& d) { return two(d.day) + " " + mon(l, d) + " 2024"; });
  with_date("Mon dd, yyyy",
            [=](const std::string& l, const testing::Day& d) { return mon(l, d) + " " + two(d.day) + ", 2024"; });
  with_date("dd-Mon-yy",
            [=](const std::string& l, const testing::Day& d) { return two(d.day) + "-" + mon(l, d) + "-24"; });
  with_date(
      "dd Mon, the year in the period",
      [=](const std::string& l, const testing::Day& d) { return two(d.day) + " " + mon(l, d); },
      [=](const std::string& l, const testing::Day& d) { return two(d.day) + " " + mon(l, d) + " 2024"; });
  with_date("mm/dd/yyyy", fmt("03/%02d/2024"));
  with_date("with a time", fmt("%02d/03/2024 09:38"));
  with_date("with a time and seconds", fmt("%02d/03/2024 09:38:15"));
  with_date("spaced separators", fmt("%02d / 03 / 2024"));
  for (const std::string language : {"en", "id"})
    add("date form", "a row's date covered but for its time, in " + language, [language](Layout& l) {
      l.language = language;
      l.date = [](const testing::Day& d) {
        char s[32];
        std::snprintf(s, sizeof s, "%02d/%02d/%02d 09:38", d.day, d.month, d.year % 100);
        return std::string(s);
      };
      l.rows = [] {
        auto rows = testing::generated_rows();
        rows[4].date_covered = true;
        return rows;
      };
    });
  for (const std::string language : {"de", "fr", "es", "pt", "it", "nl", "ms", "id", "af"})
    add("language", language, [language](Layout& l) {
      l.language = language;
      l.date = [language](const testing::Day& d) { return month_date(language, d); };
    });
  add("column order", "money in before money out", [](Layout& l) { l.columns = Layout::Columns::InOutBalance; });
  add("column order", "description after the figures", [](Layout& l) { l.columns = Layout::Columns::DescriptionLast; });
  add("column order", "date after the figures", [](Layout& l) { l.columns = Layout::Columns::DateLast; });
  for (const auto& style : std::vector<std::pair<const char*, Layout::Sign>>{
           {"leading minus", Layout::Sign::LeadingMinus},
           {"trailing minus", Layout::Sign::TrailingMinus},
           {"parentheses", Layout::Sign::Parentheses},
           {"plus and minus", Layout::Sign::PlusMinus},
           {"DR and CR in the figure", Layout::Sign::MarkerInFigure},
           {"Dr and Cr as words", Layout::Sign::MarkerWords},
           {"Dr. and Cr. in the figure's run", Layout::Sign::MarkerWithPoint}})
    add("one signed money column", style.first, [sign = style.second](Layout& l) {
      l.columns = Layout::Columns::SignedBalance;
      l.sign = sign;
    });
  for (const std::string language : {"en", "af", "id"})
    add("one signed money column", "the marker a word of the figure's run, in " + language, [language](Layout& l) {
      l.language = language;
      l.columns = Layout::Columns::SignedBalance;
      l.sign = Layout::Sign::MarkerWordsInRun;
    });
  add("fee column", "fees taken on the same line", [](Layout& l) {
    l.fee_column = true;
    l.rows = testing::generated_fee_rows;
  });
  add("balance once per day", "on each day's last row", [](Layout& l) { l.balance_once_per_day = true; });
  add("day-end balances", "a line of its own after each day", [](Layout& l) { l.day_end_lines = true; });
  add("page break", "inside a row", [](Layout& l) { l.page_break_inside_row = true; });
  add("page break", "pages of three rows, carried and brought forward", [](Layout& l) { l.rows_per_page = 3; });
  add("summary box", "none: a balance brought forward", [](Layout& l) { l.summary = Layout::Summary::None; });
  add("summary box", "labels over the figures", [](Layout& l) { l.summary = Layout::Summary::Headings; });
  for (const std::string language : {"en", "id", "de"})
    add("summary box", "headings in the figures' places, in " + language, [language](Layout& l) {
      l.language = language;
      l.date = [language](const testing::Day& d) { return month_date(language, d); };
      l.summary = Layout::Summary::HeadingsInPlace;
    });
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
  for (const std::string language : {"en", "de", "fr"})
    add("figures", "some with a footnote's mark, in " + language, [language](Layout& l) {
      l.language = language;
      l.date = [language](const testing::Day& d) { return month_date(language, d); };
      l.footnote_marks = true;
    });
  add("references", "a column of them before the figures", [](Layout& l) { l.reference_column = true; });
  add("overdraft", "printed without a sign", [](Layout& l) { l.overdraft_bare = true; });
  add("bands", "details above and below the dated line", [](Layout& l) { l.bands = true; });
  for (const std::string language : {"en", "de", "fr", "es", "nl", "id"})
    add("sections by way", "titled in " + language, [language](Layout& l) {
      l.sections = true;
      if (language == "en") return;
      l.language = language;
      l.date = [language](const testing::Day& d) { return month_date(language, d); };
    });
  for (const std::string language : {"en", "de", "es", "pt", "id", "af"})
    add("card", "payment marked CR, " + language, [language](Layout& l) {
      l.card = Layout::Card::MarkedCR;
      l.rows = testing::generated_card_rows;
      if (language == "en") return;
      l.language = language;
      l.date = [language](const testing::Day& d) { return month_date(language, d); };
    });
  for (const std::string language : {"en", "de", "fr", "pt"})
    add("card", "payment printed in the summary alone, " + language, [language](Layout& l) {
      l.card = Layout::Card::SummaryPayment;
      l.rows = [language] { return testing::card_rows_paid_as(testing::due_words(language).card_payment); };
      if (language == "en") return;
      l.language = language;
      l.date = [language](const testing::Day& d) { return month_date(language, d); };
    });
  add("card", "payment with a trailing minus", [](Layout& l) {
    l.card = Layout::Card::TrailingMinus;
    l.rows = testing::generated_card_rows;
  });
  add("card", "payment in the sign form of an account's money out", [](Layout& l) {
    l.card = Layout::Card::Signed;
    l.rows = testing::generated_card_rows;
  });
  add("card", "a balance column of what is owed", [](Layout& l) {
    l.card = Layout::Card::MarkedCR;
    l.card_balance = true;
    l.rows = testing::generated_card_rows;
  });
  return out;
}

// The tampered copies of a statement: each changes one fact the arithmetic
// sees.
std::vector<std::pair<std::string, Change>> tamperings(const Layout& layout,
                                                       const testing::GeneratedStatement& genuine) {
  std::vector<std::pair<std::string, Change>> changes = {{"one amount changed", {.amount_row = 4}},
                                                         {"one row removed", {.removed = 3}},
                                                         {"the closing changed", {.closing = true}}};
  if (genuine.prints_balances) changes.push_back({"one balance changed", {.balance_row = 2}});
  if (layout.sections || layout.summary == Layout::Summary::Totals)
    changes.push_back({"one total changed", {.total = true}});
  if (layout.card == Layout::Card::SummaryPayment) changes.push_back({"the payment changed", {.total = true}});
  return changes;
}

class StatementAxes : public testing::MadeStatements {
 protected:
  struct Tally {
    int made = 0, right = 0, open = 0, wrong = 0, refused = 0, tampered = 0, tampered_refused = 0;
  };
  struct Rules {
    // Unset, a layout refused or kept with a fact left open is counted but
    // does not fail: only a wrong reading or a tampered copy kept does.
    bool must_keep = true;
    // Set, a breach of the rules is printed, not failed.
    bool awaited = false;
    // Which one of the tampered copies is read (counted round them), or
    // none; all where unset.
    std::optional<size_t> one_copy;
    bool no_copies = false;
  };
  // Reads `layout` as printed and in its tampered copies, counting into
  // `tally`; a reading other than right, or a tampered copy kept, fails the
  // test.
  void read_layout(const Layout& layout, const std::string& name, Tally& tally, const Rules& rules) {
    const bool must_keep = rules.must_keep, awaited = rules.awaited;
    const std::vector<GeneratedRow> rows = layout.rows ? layout.rows() : testing::generated_rows();
    ++tally.made;
    const auto genuine = testing::generate_statement(layout, rows);
    const testing::Judgement j = testing::judge(verdict(genuine.pdf), testing::expected_facts(layout, rows));
    switch (j.kind) {
      case testing::Judgement::Kind::Right:
        ++tally.right;
        break;
      case testing::Judgement::Kind::Open:
        // A statement date the reader did not find is no wrong fact; a row
        // left open is a row not read.
        ++tally.open;
        if (must_keep && !j.rows_settled) ADD_FAILURE() << name << " was kept with a fact left open: " << j.said;
        break;
      case testing::Judgement::Kind::Wrong:
        ++tally.wrong;
        if (awaited)
          std::printf("awaiting the reader: %s was kept with other facts: %s\n", name.c_str(), j.said.c_str());
        else
          ADD_FAILURE() << name << " was kept with other facts: " << j.said;
        break;
      case testing::Judgement::Kind::Refused:
        ++tally.refused;
        if (must_keep) ADD_FAILURE() << name << " was not kept: " << j.said;
        break;
    }
    const auto changes = tamperings(layout, genuine);
    for (size_t i = 0; i < changes.size(); ++i) {
      if (rules.no_copies || (rules.one_copy && i != *rules.one_copy % changes.size())) continue;
      ++tally.tampered;
      const StatementVerdict t = verdict(testing::generate_statement(layout, rows, changes[i].second).pdf);
      if (testing::kept(t)) {
        const std::string said = name + ", " + changes[i].first + ", was kept";
        if (awaited)
          std::printf("awaiting the reader: %s\n", said.c_str());
        else
          ADD_FAILURE() << said;
      }
      if (!testing::kept(t)) ++tally.tampered_refused;
    }
  }
  static void print_table(const char* what, const std::vector<std::string>& order,
                          const std::map<std::string, Tally>& tallies) {
    std::printf("%-40s %8s %6s %5s %6s %8s %9s %8s\n", what, "layouts", "right", "open", "wrong", "refused", "tampered",
                "refused");
    for (const auto& key : order) {
      const Tally& t = tallies.at(key);
      std::printf("%-40s %8d %6d %5d %6d %8d %9d %8d\n", key.c_str(), t.made, t.right, t.open, t.wrong, t.refused,
                  t.tampered, t.tampered_refused);
    }
  }
};

TEST_F(StatementAxes, EveryAxisIsReadAndNoTamperedCopyIsKept) {
  std::map<std::string, Tally> by_axis;
  std::vector<std::string> axis_order;
  for (const AxisValue& value : axes()) {
    if (!by_axis.contains(value.axis)) axis_order.push_back(value.axis);
    Layout layout;
    value.apply(layout);
    read_layout(layout, value.axis + ", " + value.name, by_axis[value.axis], {});
  }
  print_table("axis", axis_order, by_axis);
}

// What of a layout one axis value sets, so that two values setting the
// same thing are not crossed (the later would undo the earlier). A date
// form may follow a value that set the date: it writes its own.
enum Sets : unsigned {
  kDate = 1u << 0,
  kRows = 1u << 1,
  kLanguage = 1u << 2,
  kColumns = 1u << 3,
  kCard = 1u << 4,
  kSections = 1u << 5,
  kSummary = 1u << 6,
};
unsigned sets(const AxisValue& value) {
  const Layout plain;
  Layout l;
  value.apply(l);
  unsigned out = 0;
  if (l.date) out |= kDate;
  if (l.rows) out |= kRows;
  if (l.language != plain.language) out |= kLanguage;
  if (l.columns != plain.columns || l.sign != plain.sign) out |= kColumns;
  if (l.card != plain.card) out |= kCard;
  if (l.sections) out |= kSections;
  if (l.summary != plain.summary) out |= kSummary;
  return out;
}

// Whether every value a crossed layout was made of is printed: a layout
// that ignores one of them (sections print no balance column, a card no
// fee) reads as the other value alone.
bool combinable(const Layout& l) {
  using C = Layout::Columns;
  const bool two_columns = l.columns == C::OutInBalance || l.columns == C::InOutBalance;
  if (l.sections)
    return l.columns == C::OutInBalance && !l.fee_column && !l.balance_once_per_day && !l.day_end_lines &&
           !l.page_break_inside_row && !l.rows_per_page && !l.note_right_of_balance && !l.reference_column &&
           !l.overdraft_bare && l.card == Layout::Card::No && !l.bands && l.summary == Layout::Summary::Labelled;
  if (l.card != Layout::Card::No) {
    if (testing::words_of_language(l.language).card_words.empty()) return false;
    if (l.columns != C::OutInBalance && !(l.card == Layout::Card::Signed && l.columns == C::SignedBalance))
      return false;
    if (l.fee_column || l.balance_once_per_day || l.day_end_lines || l.overdraft_bare) return false;
    if (l.note_right_of_balance && !l.card_balance) return false;
    // Only a summary of labelled figures prints the payment.
    if (l.card == Layout::Card::SummaryPayment && l.summary != Layout::Summary::Labelled) return false;
  }
  if (l.fee_column && !two_columns) return false;
  // Balances carried over pages stand in a balance column.
  if (l.rows_per_page && (l.card != Layout::Card::No || l.no_balance_column)) return false;
  if (l.reference_column && (l.columns == C::DescriptionLast || l.columns == C::DateLast)) return false;
  // A note beside the balance would be printed over the description or
  // the date that follow the figures.
  if (l.note_right_of_balance && (l.columns == C::DateLast || l.columns == C::DescriptionLast || l.day_end_lines))
    return false;
  if (l.day_end_lines && l.balance_once_per_day) return false;
  return true;
}

// Crossed layouts the reader keeps wrong today, or whose tampered copy it
// keeps: printed with what was kept, and held to the rules only when
// QUILLOMERE_ALL_FAMILIES=1 is set. A layout leaves this list when the
// reader reads it.
const std::set<std::string> kCrossingsAwaitingTheReader = {};

// Every two values of different axes that can be printed together, each
// read as printed, and tampered copies of them (one each, a different one
// from pair to pair): a layout that combines two axes is never kept wrong
// and its tampered copy never kept. Tampered copies are read of evenly
// sampled pairs where reading one of every pair would take too long.
TEST_F(StatementAxes, EveryTwoAxesCrossedAreNeverKeptWrongAndNoTamperedCopyIsKept) {
  const std::vector<AxisValue> values = axes();
  struct Pair {
    size_t first, second;
  };
  std::vector<Pair> pairs;
  for (size_t i = 0; i < values.size(); ++i)
    for (size_t j = i + 1; j < values.size(); ++j) {
      if (values[i].axis == values[j].axis || (sets(values[i]) & sets(values[j]) & ~kDate)) continue;
      Layout l;
      // A date form comes last, to write the month names of the language.
      const bool date_last = values[i].axis == "date form";
      (date_last ? values[j] : values[i]).apply(l);
      (date_last ? values[i] : values[j]).apply(l);
      if (combinable(l)) pairs.push_back({date_last ? j : i, date_last ? i : j});
    }
  // About 25 ms a reading under the sanitizers: a budget of reads keeps the
  // test within a minute.
  constexpr size_t kReadings = 1400;
  const size_t copies = kReadings > pairs.size() ? kReadings - pairs.size() : 1;
  const size_t step = std::max<size_t>(1, (pairs.size() + copies - 1) / copies);
  // Every pair of axes has a tampered copy of its first pair of values
  // read, so no two axes go untampered however many are left out.
  std::map<std::string, Tally> by_pair;
  std::map<std::string, size_t> seen;
  std::vector<std::string> pair_order;
  int made = 0;
  for (size_t p = 0; p < pairs.size(); ++p) {
    const AxisValue &a = values[pairs[p].first], &b = values[pairs[p].second];
    const std::string key = a.axis < b.axis ? a.axis + " x " + b.axis : b.axis + " x " + a.axis;
    if (!seen.contains(key)) pair_order.push_back(key);
    Layout layout;
    a.apply(layout);
    b.apply(layout);
    const std::string name = a.axis + ", " + a.name + " x " + b.axis + ", " + b.name;
    const Rules rules{.must_keep = false,
                      .awaited = !testing::all_families() && kCrossingsAwaitingTheReader.contains(name),
                      .one_copy = p,
                      .no_copies = seen[key]++ % step != 0};
    read_layout(layout, name, by_pair[key], rules);
    ++made;
  }
  std::sort(pair_order.begin(), pair_order.end());
  std::printf("%zu pairs of axis values can be combined, %d layouts made, a tampered copy of one in %zu\n",
              pairs.size(), made, step);
  print_table("axes crossed", pair_order, by_pair);
}

}  // namespace
}  // namespace quill
