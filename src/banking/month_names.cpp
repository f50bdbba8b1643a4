// The month-name table; the rows live in the generated month_names.inc.
#include "banking/month_names.h"

namespace quill {
namespace {
constexpr MonthName kMonthNames[] = {
#include "banking/month_names.inc"
};
}  // namespace

std::span<const MonthName> month_names() { return kMonthNames; }
std::span<const std::string_view> excluded_month_names() { return kExcludedMonthNames; }

}  // namespace quill
