// The month-name table; the rows live in the generated month_names.inc.
#include "banking/month_names.h"

namespace quill {
namespace {
constexpr MonthName kRows[] = {
#include "banking/month_names.inc"
};
}  // namespace

// Constant-initialised: usable from any static initialiser.
constinit const std::span<const MonthName> MONTH_NAMES{kRows};

}  // namespace quill
