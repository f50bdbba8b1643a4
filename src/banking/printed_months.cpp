// Short month names settled by the statement's own words; see printed_months.h.
#include "banking/printed_months.h"

#include <algorithm>

#include "banking/dates.h"
#include "banking/month_names.h"
#include "banking/unicode_text.h"

namespace quill {
namespace {

// The fewest letters of a short name that a written-out name settles.
constexpr size_t kShortestSettled = 3;

PrintedMonths*& current() {
  thread_local PrintedMonths* scope = nullptr;
  return scope;
}

// A word without the points and commas a date prints after it ("14.",
// "Maart,").
std::string_view without_stops(std::string_view word) {
  while (!word.empty() && (word.back() == '.' || word.back() == ',')) word.remove_suffix(1);
  return word;
}

// A day of the month as a run prints it before its month's name: "14" in
// "14 Maart 2024", "1" in "1 de outubro de 2025".
bool is_day_number(std::string_view word) {
  word = without_stops(word);
  if (word.empty() || word.size() > 2) return false;
  uint32_t day = 0;
  for (char c : word) {
    if (!is_ascii_digit(c)) return false;
    day = day * 10 + static_cast<uint32_t>(c - '0');
  }
  return day >= 1 && day <= 31;
}

// The month of a name as the table holds it whole, or nothing.
std::optional<uint32_t> whole_month_name(std::string_view name) {
  auto it = std::lower_bound(MONTH_NAMES.begin(), MONTH_NAMES.end(), name,
                             [](const MonthName& m, std::string_view v) { return m.name < v; });
  if (it == MONTH_NAMES.end() || it->name != name) return std::nullopt;
  return it->month;
}

}  // namespace

PrintedMonths::PrintedMonths(const std::vector<TextItem>& items) : outer_(current()) {
  // A month counts as written out only as a whole name of the table after a
  // day's number, as a date prints it: a word that merely begins a name
  // ("Maal", a beginning of Finnish "maaliskuu") or a name that is also a
  // common word elsewhere on the page (Indonesian "masa", "period", is a
  // month somewhere) gives no ground.
  for (const TextItem& item : items) {
    // Most runs print no digit, so no day's number: their words are not
    // split and looked at at all.
    if (std::none_of(item.text.begin(), item.text.end(), [](char c) { return is_ascii_digit(c); })) continue;
    const std::vector<std::string_view> words = date_words(item.text);
    for (size_t i = 1; i < words.size(); ++i) {
      // A word after no day's number is asked nothing more.
      if (!is_day_number(words[i - 1]) && !(i >= 2 && is_day_number(words[i - 2]))) continue;
      const size_t day_at = i >= 2 && is_date_connector(words[i - 1]) ? i - 2 : i - 1;
      if (!is_day_number(words[day_at])) continue;
      const std::string lower = lower_case(without_stops(words[i]));
      const std::optional<uint32_t> month = whole_month_name(lower);
      if (!month) continue;
      for (std::string_view excluded : EXCLUDED_MONTH_NAMES) {
        // Two letters ("ma", "su") begin too many names of too many months
        // to be read by one of them.
        if (excluded.size() < kShortestSettled || lower.size() <= excluded.size() || !lower.starts_with(excluded))
          continue;
        auto it = std::find_if(found_.begin(), found_.end(), [&](const auto& f) { return f.first == excluded; });
        if (it == found_.end())
          found_.emplace_back(std::string(excluded), *month);
        else if (it->second != *month)
          it->second = 0;
      }
    }
  }
  current() = this;
}

PrintedMonths::~PrintedMonths() {
  current() = outer_;
}

std::optional<uint32_t> PrintedMonths::month_of_excluded(std::string_view name) {
  const PrintedMonths* scope = current();
  if (!scope) return std::nullopt;
  for (const auto& [excluded, month] : scope->found_)
    if (excluded == name && month != 0) return month;
  return std::nullopt;
}

}  // namespace quill
