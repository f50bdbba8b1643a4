// The figures of one transaction row as the page receives them, written by the
// one writer both lists use: the money context of the home page and the
// ledger. They differ only in the names of the two sums, which the page reads
// under both spellings: the money context names them as cents
// ("amount_cents", "balance_after_cents"), the ledger plainly ("amount",
// "balance_after").
//
// Thread safety: pure.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/json_text.h"

namespace quill {

enum class SumKeys { plain, cents };

// Writes the keys and values amount, direction, balance_after and position, in
// that order, into the object `out` is writing.
void write_row_figures(JsonWriter& out, SumKeys keys, int64_t amount, std::string_view direction, int64_t balance_after,
                       int64_t position);

}  // namespace quill
