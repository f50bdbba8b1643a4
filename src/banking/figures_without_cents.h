// Statements that print their figures without cents: yen, won, rupiah and
// Chilean pesos have no minor unit in use ("¥4,510", "Rp 21.500.000",
// "$124.050"), and some banks round every figure to the unit. Such a figure
// is money only where the page grounds it: no figure on it prints cents, and
// its figures group their thousands. The arithmetic of its rows then decides,
// as it does of any reading (check.h).
//
// A mark followed by three digits is also a decimal mark ("1.234" is one
// point two three four in a currency of three decimals), and every sum reads
// as well a thousand times smaller: the page settles which only where a
// figure prints that mark twice ("1.234.567"), groups by a mark no decimal is
// printed with (a space, "12 500"), or names a currency without a minor unit.
//
// Thread safety: pure functions.
#pragma once

#include <vector>

#include "banking/text_item.h"

namespace quill {

struct FiguresWithoutCents {
  // No figure of the statement prints cents, and it prints figures grouped
  // in thousands.
  bool printed = false;
  // Nothing but thousands can the marks in them part.
  bool marks_settled = false;
};

FiguresWithoutCents figures_without_cents(const std::vector<TextItem>& items);

}  // namespace quill
