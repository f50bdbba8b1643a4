// The spending by category answer; see facts_spending.h. One file per fact producer, each behind the gate.
#include "sharing/facts_spending.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "documents/records.h"
#include "sharing/coverage.h"

namespace quill {
namespace {

// Turns granted statement rows into a text of outgoing sums in two passes. The first walks the
// rows once and adds each outgoing amount either to a category's sum or to its month's
// uncategorized figure. The second merges the two maps' accounts and months and prints them in key
// order. Refusals come first and return early: the gate, the category switch, unreadable
// statements, an incomplete window, then a stopped walk or an empty result. The printing pass
// relies on those checks, since a stopped walk leaves partial sums in the maps.
constexpr const char* kTool = "spending_by_category";

// Cents by name (of a category, or of a month); found by a view, without a copy.
using MonthSums = std::map<std::string, int64_t, std::less<>>;
// The sums of each category, by month.
using NamedSums = std::map<std::string, MonthSums, std::less<>>;

// The value under `key`, made when missing.
template <class Map>
typename Map::mapped_type& slot(Map& map, std::string_view key) {
  // The transparent comparator lets find take the view directly, so a std::string is built only
  // when the key is new. Map nodes do not move on later inserts, so callers may keep a pointer to
  // the returned value.
  auto at = map.find(key);
  if (at == map.end()) at = map.emplace(std::string(key), typename Map::mapped_type{}).first;
  return at->second;
}

// Right-aligns an amount in 12 characters so the figures line up: a text of 7 characters gets 5
// spaces in front. A longer text is kept whole and pushes its line out rather than losing digits.
std::string amount_field(int64_t cents) {
  std::string text = money_text(cents);
  if (text.size() < 12) text.insert(0, 12 - text.size(), ' ');
  return text;
}

}  // namespace

FactAnswer facts_spending_by_category(Connection& conn, const Grant& grant) {
  // The gate runs before any statement is read, so a refused grant costs no database work and its
  // answer can hold no figures.
  if (auto refused = gate(grant.status, grant.tier, kTool, Tier::summaries)) return *refused;
  if (!grant.share_categories) {
    return refused_answer_str(kTool, "categories are not shared with this AI",
                              "Nothing was shared. The user has not allowed Quillomere to send category names to this "
                              "AI. That is a separate switch from the sharing level, on Quillomere's Sharing screen, "
                              "and it is off by default.");
  }
  auto rows = money_rows(conn);
  if (!rows.ok())
    return refused_answer(kTool, "the statements could not be read",
                          "Nothing was shared. Quillomere could not read the statements: " + rows.error());
  auto start = window_start(grant);
  if (!start.ok()) return incomplete_window_refusal(kTool);
  // Cuts the start to its month, so a start of 2024-03-15 becomes 2024-03. No start stays nullopt.
  const std::optional<std::string> start_month = *start ? std::optional((*start)->substr(0, 7)) : std::nullopt;

  // Keyed by account label and currency, so amounts in different currencies are never added
  // together under one label.
  std::map<SectionKey, NamedSums> by_category;
  std::map<SectionKey, MonthSums> without_category;
  std::set<std::string> months_seen;
  // Rows come statement by statement, month by month: each statement's
  // sections and the sums of the month last added to are kept at hand rather
  // than looked up again for every row. A section is made only when a row
  // lands in it.
  struct StatementSections {
    NamedSums* named = nullptr;
    MonthSums* rest = nullptr;
  };
  std::vector<StatementSections> sections_of(rows->statements.size());
  // These views are compared again on later rows, so the text behind each month must outlive the
  // callback that received it.
  std::string_view last_seen;
  // Two statements of one account and currency share a section pointer, so these kept values stay
  // usable when the walk passes from one statement to the next.
  const NamedSums* last_named = nullptr;
  std::string_view last_named_month;
  MonthSums* last_named_sums = nullptr;
  const MonthSums* last_rest = nullptr;
  std::string_view last_rest_month;
  int64_t* last_rest_total = nullptr;
  const WalkCounts counts =
      walk_granted_rows(*rows, grant, start_month, [&](const MoneyRow& row, std::string_view month) {
        // Returning true means carry on. A row that is not outgoing leaves no trace, so a month
        // with only incoming money is neither printed nor counted.
        if (rows->direction(row) != "out") return true;
        if (month != last_seen) {  // a month is never empty
          months_seen.emplace(month);
          last_seen = month;
        }
        StatementSections& at = sections_of[row.statement];
        const MoneyStatement& statement = rows->statement(row);
        if (const auto category = rows->category(row)) {
          // The address stays valid while other sections are added, because std::map never
          // relocates its elements.
          if (at.named == nullptr) at.named = &by_category[{statement.account_label, statement.currency}];
          if (at.named != last_named || month != last_named_month) {
            last_named = at.named;
            last_named_month = month;
            last_named_sums = &slot(*at.named, month);
          }
          // The category is looked up for each row, since neighbouring rows often differ in
          // category. A false from add_cents becomes the callback's result and stops the walk.
          return add_cents(slot(*last_named_sums, *category), row.amount_cents);
        }
        if (at.rest == nullptr) at.rest = &without_category[{statement.account_label, statement.currency}];
        if (at.rest != last_rest || month != last_rest_month) {
          last_rest = at.rest;
          last_rest_month = month;
          last_rest_total = &slot(*at.rest, month);
        }
        return add_cents(*last_rest_total, row.amount_cents);
      });
  // Must come before the maps are used: after a stop they hold sums of only part of the rows.
  if (counts.stopped) return overflow_refusal(kTool);
  if (by_category.empty() && without_category.empty())
    return refused_answer(kTool, "nothing matched",
                          facts_nothing_to_send(*rows, counts.outside, counts.before, *start));
  const std::string current = current_month();

  // An account may appear in just one of the two maps, so the keys are merged first. The set also
  // gives a fixed order, by label and then currency.
  std::set<SectionKey> sections;
  for (const auto& [key, months] : by_category) sections.insert(key);
  for (const auto& [key, months] : without_category) sections.insert(key);

  std::vector<std::string> lines{
      "Money out by category, from statements Quillomere has read and verified.", kCategoryGuide,
      "The \"no category\" figure is everything the user has not categorized plus anything in a category they chose "
      "not to share. It is usually mostly the former, because most transactions are never categorized. Do not "
      "describe it as hidden or withheld spending, and do not try to work out what is in it.",
      allowed_range_line(*start, current)};
  std::vector<std::string> accounts;
  std::string labels;
  std::set<std::string> category_names;
  static const NamedSums kNoMonths;
  static const MonthSums kNoSums;
  for (const SectionKey& key : sections) {
    accounts.push_back(key.first);
    labels += (labels.empty() ? "" : ", ") + key.first;
    lines.emplace_back();
    lines.push_back(key.first + " (" + key.second + ")");
    const auto found_named = by_category.find(key);
    const auto& named = found_named == by_category.end() ? kNoMonths : found_named->second;
    const auto found_rest = without_category.find(key);
    const auto& rest = found_rest == without_category.end() ? kNoSums : found_rest->second;
    // A month can have categorized spending, uncategorized spending or both; the union prints it
    // once, in order.
    std::set<std::string> section_months;
    for (const auto& [month, sums] : named) section_months.insert(month);
    for (const auto& [month, sum] : rest) section_months.insert(month);
    for (const std::string& month : section_months) {
      lines.push_back("  " + month);
      if (auto it = named.find(month); it != named.end()) {
        // The map is ordered by name, so it is copied out to sort by amount. The stable sort keeps
        // name order among equals: Books 4000, Cafe 4000 and Rent 90000 come out as Rent, Books,
        // Cafe.
        std::vector<std::pair<std::string, int64_t>> sums(it->second.begin(), it->second.end());
        std::stable_sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        for (const auto& [name, cents] : sums) {
          // A set, so a category found in several months or accounts counts once in the summary.
          category_names.insert(name);
          lines.push_back("    " + amount_field(cents) + "   " + name);
        }
      }
      // Printed after the sorted categories whatever its size, so it does not take part in the
      // ranking.
      if (auto it = rest.find(month); it != rest.end())
        lines.push_back("    " + amount_field(it->second) + "   no category");
    }
  }

  const std::optional<std::string> first =
      months_seen.empty() ? std::nullopt : std::optional<std::string>(*months_seen.begin());
  const std::optional<std::string> last =
      months_seen.empty() ? std::nullopt : std::optional<std::string>(*months_seen.rbegin());
  // The month count is of distinct months over all accounts: two accounts that both cover 2024-01
  // and 2024-02 give 2, not 4.
  return shared_answer(join_lines(lines),
                       "Spending by category · " + labels + " · " + month_range_text(first, last) + " · " +
                           std::to_string(category_names.size()) + " categor" +
                           (category_names.size() == 1 ? "y" : "ies"),
                       kTool, accounts, months_seen.size(), "categories", category_names.size(), first, last);
}

}  // namespace quill
