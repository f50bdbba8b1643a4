// Names that are never read as months, neither whole nor by a beginning of
// them: short words of many languages that happen to be month abbreviations
// somewhere (Polish "listopad" is November, Croatian "listopad" October).
// Sorted by bytes.
//
// Thread safety: constant data.
#pragma once

#include <string_view>

namespace quill {

inline constexpr std::string_view EXCLUDED_MONTH_NAMES[] = {
    "ara", "bra", "dip", "ful", "gat", "gun", "han",      "jol",       "kan", "kas", "kaw", "kel", "kol",      "kpa",
    "ktu", "kuk", "kur", "kwa", "lip", "lis", "listopad", "listopada", "lui", "lun", "lut", "lwe", "ma",       "maa",
    "mad", "mae", "mam", "mas", "mat", "maz", "mbi",      "mfu",       "mor", "ngb", "nge", "nya", "nyakanga", "out",
    "pay", "rar", "sap", "see", "sit", "srp", "su",       "taa",       "tha", "tis", "yeb"};

}  // namespace quill
