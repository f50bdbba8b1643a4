// The kind of a statement verdict by name, so that the tests say what a
// reading decided in the words the page's sentence follows from: "proven",
// "pair", "day_by_day", "figures_disagree" (the printed figures were read and
// their arithmetic fails), "not_understood" (a layout the reader could not
// read) and "no_table".
#pragma once

#include <string>
#include <variant>

#include "banking/check.h"

namespace quill::testing {

inline std::string verdict_kind(const StatementVerdict& v) {
  struct Kind {
    std::string operator()(const Proven&) const { return "proven"; }
    std::string operator()(const AddsUpToPair&) const { return "pair"; }
    std::string operator()(const AddsUpDayByDay&) const { return "day_by_day"; }
    std::string operator()(const NoTable&) const { return "no_table"; }
    std::string operator()(const Unchecked& u) const { return u.undecided ? "not_understood" : "figures_disagree"; }
  };
  return std::visit(Kind{}, v);
}

}  // namespace quill::testing
