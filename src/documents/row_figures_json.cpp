// The one writer of a transaction row's figures for the page; see row_figures_json.h. Shared by the money context
// and the ledger, so the two lists never write a row's figures differently.
#include "documents/row_figures_json.h"

namespace quill {

void write_row_figures(JsonWriter& out, SumKeys keys, int64_t amount, std::string_view direction, int64_t balance_after,
                       int64_t position) {
  const bool cents = keys == SumKeys::cents;
  out.key(cents ? "amount_cents" : "amount");
  out.number(amount);
  out.key("direction");
  out.string(direction);
  out.key(cents ? "balance_after_cents" : "balance_after");
  out.number(balance_after);
  out.key("position");
  out.number(position);
}

}  // namespace quill
