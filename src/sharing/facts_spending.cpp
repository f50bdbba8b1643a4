#include "sharing/facts_spending.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "documents/records.h"
#include "sharing/coverage.h"

namespace quill {
namespace {

constexpr const char* kTool = "spending_by_category";

using MonthSums = std::map<std::string, int64_t>;

std::string amount_field(int64_t cents) {
  std::string text = money_text(cents);
  if (text.size() < 12) text.insert(0, 12 - text.size(), ' ');
  return text;
}

}  // namespace

FactAnswer facts_spending_by_category(Connection& conn, const Grant& grant) {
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
  const std::optional<std::string> start_month = *start ? std::optional((*start)->substr(0, 7)) : std::nullopt;

  std::map<SectionKey, std::map<std::string, MonthSums>> by_category;
  std::map<SectionKey, MonthSums> without_category;
  std::set<std::string> months_seen;
  const WalkCounts counts =
      walk_granted_rows(*rows, grant, start_month, [&](const MoneyRow& row, const std::string& month) {
        if (row.direction != "out") return true;
        months_seen.insert(month);
        const SectionKey key{row.account_label, row.currency};
        int64_t& total = row.category ? by_category[key][month][*row.category] : without_category[key][month];
        return add_cents(total, row.amount_cents);
      });
  if (counts.stopped) return overflow_refusal(kTool);
  if (by_category.empty() && without_category.empty())
    return refused_answer(kTool, "nothing matched",
                          facts_nothing_to_send(*rows, counts.outside, counts.before, *start));
  const std::string current = current_month();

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
  static const std::map<std::string, MonthSums> kNoMonths;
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
    std::set<std::string> section_months;
    for (const auto& [month, sums] : named) section_months.insert(month);
    for (const auto& [month, sum] : rest) section_months.insert(month);
    for (const std::string& month : section_months) {
      lines.push_back("  " + month);
      if (auto it = named.find(month); it != named.end()) {
        std::vector<std::pair<std::string, int64_t>> sums(it->second.begin(), it->second.end());
        std::stable_sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        for (const auto& [name, cents] : sums) {
          category_names.insert(name);
          lines.push_back("    " + amount_field(cents) + "   " + name);
        }
      }
      if (auto it = rest.find(month); it != rest.end())
        lines.push_back("    " + amount_field(it->second) + "   no category");
    }
  }

  const std::optional<std::string> first =
      months_seen.empty() ? std::nullopt : std::optional<std::string>(*months_seen.begin());
  const std::optional<std::string> last =
      months_seen.empty() ? std::nullopt : std::optional<std::string>(*months_seen.rbegin());
  return shared_answer(join_lines(lines),
                       "Spending by category · " + labels + " · " + month_range_text(first, last) + " · " +
                           std::to_string(category_names.size()) + " categor" +
                           (category_names.size() == 1 ? "y" : "ies"),
                       kTool, accounts, months_seen.size(), "categories", category_names.size(), first, last);
}

}  // namespace quill
