// The coverage note of the CSV export (`coverage.txt`): which months the
// dated live bank statements cover, account by account, which months in
// their range have none, and which months at the two ends are only partly
// there. A statement runs on its own cycle, so it covers its own date's month
// and, back to its earliest row, the months its period spans.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// year * 12 + month - 1 of a text beginning "YYYY-MM", or nothing.
std::optional<int64_t> month_index(std::string_view text);

// The note for the dated live bank statements' dates, in ascending order.
std::string coverage_text(const std::vector<std::string>& dates);

// One dated live bank statement as the coverage note sees it.
struct CoveredStatement {
  std::string date;
  // Its earliest row date: a statement over several months covers every
  // month from that row's to its own date's.
  std::optional<std::string> first_row;
  // The live account it is filed under, as "label (currency)"; empty for
  // none. Each account's statements are told apart from the others'.
  std::string account;
};

// The note over statements in ascending date order: as coverage_text for one
// account (or none), with a paragraph headed by the account for each of
// several.
std::string coverage_text_by_account(const std::vector<CoveredStatement>& statements);

}  // namespace quill
