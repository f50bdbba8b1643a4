// What a statement verdict came to, for tests that read many layouts: its
// kind by name, whether the statement was kept, and the reasons of one held
// back.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "banking/check.h"

namespace quill::testing {

// "proven", "pair", "day_by_day", "figures_disagree", "not_understood" or "no_table".
inline std::string verdict_kind(const StatementVerdict& v) {
  struct Name {
    std::string operator()(const Proven&) const { return "proven"; }
    std::string operator()(const AddsUpToPair&) const { return "pair"; }
    std::string operator()(const AddsUpDayByDay&) const { return "day_by_day"; }
    std::string operator()(const FiguresDisagree&) const { return "figures_disagree"; }
    std::string operator()(const NotUnderstood&) const { return "not_understood"; }
    std::string operator()(const NoTable&) const { return "no_table"; }
  };
  return std::visit(Name{}, v);
}

// The name the developer tools print and the pinned readings keep:
// "proven", "adds_up_to_pair", "adds_up_day_by_day", "figures_disagree",
// "not_understood" or "no_table".
inline const char* verdict_name(const StatementVerdict& v) {
  struct Name {
    const char* operator()(const Proven&) const { return "proven"; }
    const char* operator()(const AddsUpToPair&) const { return "adds_up_to_pair"; }
    const char* operator()(const AddsUpDayByDay&) const { return "adds_up_day_by_day"; }
    const char* operator()(const FiguresDisagree&) const { return "figures_disagree"; }
    const char* operator()(const NotUnderstood&) const { return "not_understood"; }
    const char* operator()(const NoTable&) const { return "no_table"; }
  };
  return std::visit(Name{}, v);
}

// Whether the statement's rows were kept, proven or for a person to confirm.
inline bool kept(const StatementVerdict& v) {
  return kept_reading(v) != nullptr;
}

// Whether it was held back with reasons: its figures disagree, or it was not understood.
inline bool held(const StatementVerdict& v) {
  return std::holds_alternative<FiguresDisagree>(v) || std::holds_alternative<NotUnderstood>(v);
}

// The reasons of a statement held back; none for any other verdict.
inline std::vector<std::string> held_reasons(const StatementVerdict& v) {
  if (auto* d = std::get_if<FiguresDisagree>(&v)) return d->reasons;
  if (auto* u = std::get_if<NotUnderstood>(&v)) return u->reasons;
  return {};
}

// The kind and the reasons, one to a line, for a failing expectation's message.
inline std::string verdict_said(const StatementVerdict& v) {
  std::string out = verdict_kind(v);
  for (const auto& r : held_reasons(v)) out += "\n  " + r;
  return out;
}

}  // namespace quill::testing
