// The month-name table of the statement reader: month names and their
// abbreviations and declined forms in many languages, lower-cased, without
// trailing dots, each name once, sorted by UTF-8 bytes for bisection. The rows
// are generated from ICU's locale data by tools/month_names (see
// scripts/generate-month-names) and committed as month_names.inc.
//
// Thread safety: constant data.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "banking/month_names_excluded.h"

namespace quill {

struct MonthName {
  std::string_view name;
  uint8_t month;  // 1..12
};

// The table, sorted by name bytes, each name once.
extern const std::span<const MonthName> MONTH_NAMES;

}  // namespace quill
