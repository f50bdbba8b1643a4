// The coverage note: see coverage_note.h.
#include "backup/coverage_note.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "base/time_text.h"

namespace quill {
namespace {

std::optional<int64_t> read_number(std::string_view text, size_t at, size_t len) {
  if (text.size() < at + len) return std::nullopt;
  int64_t v = 0;
  const char* first = text.data() + at;
  const char* last = first + len;
  auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last) return std::nullopt;
  return v;
}

std::string month_text(int64_t index) {
  // Floor division, so the month before January of year 0 stays a real month.
  int64_t year = index / 12;
  if (index % 12 < 0) --year;
  const int64_t month = index - 12 * year + 1;
  char out[64];
  std::snprintf(out, sizeof out, "%04lld-%02lld", static_cast<long long>(year), static_cast<long long>(month));
  return out;
}

}  // namespace

std::optional<int64_t> month_index(std::string_view text) {
  auto year = read_number(text, 0, 4);
  auto month = read_number(text, 5, 2);
  if (!year || !month) return std::nullopt;
  return *year * 12 + *month - 1;
}

namespace {

// One account's paragraph of the coverage note, over its statements in
// ascending date order.
std::string read_from_line(std::string_view lead, size_t count, const std::string& first, const std::string& last) {
  return std::string(lead) + std::to_string(count) + " statements, dated " + first + " to " + last + ".\n\n";
}

// `lead` opens its first line: "Read from " for the only account, the
// account's name for each of several.
std::string coverage_block(const std::vector<const CoveredStatement*>& statements, std::string_view lead) {
  const std::string& first = statements.front()->date;
  const std::string& last = statements.back()->date;
  std::string out = read_from_line(lead, statements.size(), first, last);

  // A statement covers its own date's month and, back to its earliest row,
  // the months its period spans; a misread row decades back spreads nothing.
  constexpr int64_t kLongestPeriod = 36;
  std::set<std::string> covered;
  // The month before the first statement's, unless rows reach further back.
  std::optional<int64_t> start;
  const std::string* start_statement = &first;
  if (auto y = read_number(first, 0, 4), m = read_number(first, 5, 2); y && m) start = *y * 12 + *m - 2;
  for (const CoveredStatement* st : statements) {
    covered.insert(st->date.substr(0, 7));
    if (!st->first_row) continue;
    const auto from = month_index(*st->first_row);
    const auto to = month_index(st->date);
    if (!from || !to || *from > *to || *to - *from > kLongestPeriod) continue;
    for (int64_t i = *from; i < *to; ++i) covered.insert(month_text(i));
    if (start && *from < *start) {
      start = *from;
      start_statement = &st->date;
    }
  }
  std::vector<std::string> missing;
  auto from = month_index(first);
  auto to = month_index(last);
  if (from && to) {
    for (int64_t i = *from; i <= *to; ++i) {
      std::string m = month_text(i);
      if (covered.count(m) == 0) missing.push_back(std::move(m));
    }
  }
  if (missing.empty()) {
    out += "Every month in that range has a statement.\n";
  } else {
    out += std::to_string(missing.size()) + " month" + (missing.size() == 1 ? "" : "s") +
           " in that range have no statement at all, so nothing from them is in these files:\n";
    for (const auto& m : missing) out += "  " + m + "\n";
  }
  out +=
      "\nA statement runs on its own cycle rather than the calendar, so only the two ends are partial and every "
      "month between them is whole:\n";
  if (start) {
    out +=
        "  " + month_text(*start) + " has only its last few days, carried on the " + *start_statement + " statement.\n";
  }
  auto year = read_number(last, 0, 4);
  auto month = read_number(last, 5, 2);
  auto day = read_number(last, 8, 2);
  const bool whole_month = year && month && day && *month >= 1 && *month <= 12 &&
                           *day >= days_in_month(*year, static_cast<unsigned>(*month));
  if (!whole_month) out += "  " + last.substr(0, 7) + " is covered only to " + last + ".\n";
  return out;
}

}  // namespace

std::string coverage_text(const std::vector<std::string>& dates) {
  std::vector<CoveredStatement> statements;
  statements.reserve(dates.size());
  for (const auto& d : dates) statements.push_back({d, std::nullopt, {}});
  return coverage_text_by_account(statements);
}

std::string coverage_text_by_account(const std::vector<CoveredStatement>& statements) {
  if (statements.empty()) return "These files hold no bank statements, so there is nothing to cover.\n";
  // Accounts by name, statements filed under none last; each keeps date order.
  std::map<std::pair<bool, std::string>, std::vector<const CoveredStatement*>> accounts;
  for (const auto& st : statements) accounts[{st.account.empty(), st.account}].push_back(&st);
  std::string out = "What these figures cover\n\n";
  if (accounts.size() == 1) {
    out += coverage_block(accounts.begin()->second, "Read from ");
  } else {
    // Every account's statements run on their own cycle, so each says what it
    // covers after the line over them all.
    out += read_from_line("Read from ", statements.size(), statements.front().date, statements.back().date);
    bool first_block = true;
    for (const auto& [key, list] : accounts) {
      if (!first_block) out += "\n";
      first_block = false;
      out += coverage_block(list, (key.first ? std::string("Not filed under an account") : key.second) + ": ");
    }
  }
  out +=
      "\nA row marked \"no\" under \"figures proved\" was not proven row by row by arithmetic, even where you "
      "confirmed it. Treat it as the page's claim rather than as a checked figure.\n";
  return out;
}

}  // namespace quill
