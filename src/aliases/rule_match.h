// The one choice among keyword rules, shared by category rules and contact
// rules so the two can never disagree: a rule matches a line when the rule's
// description key occurs anywhere inside the line's key (a plain byte
// substring, not bounded by words); the longest matching key wins, and among
// keys of equal byte length the one met first, which is the one that sorts
// first in byte order when the list is in key order.
//
// Pure; thread-safe.
#pragma once

#include <string_view>
#include <vector>

namespace quill {

// REQUIRES: `rules` is in ascending byte order of `Rule::key` (as the rule
// queries list them: ORDER BY key).
// Returns the winning rule for `line_key` (a description_key), or nullptr when
// no rule matches. The pointer is into `rules`.
template <class Rule>
const Rule* winning_rule_for_key(const std::vector<Rule>& rules, std::string_view line_key) {
  const Rule* winner = nullptr;
  for (const Rule& rule : rules) {
    if (winner != nullptr && rule.key.size() <= winner->key.size()) continue;
    if (line_key.find(rule.key) != std::string_view::npos) winner = &rule;
  }
  return winner;
}

}  // namespace quill
