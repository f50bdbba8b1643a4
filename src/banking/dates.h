// Reading dates: one printed text becomes a DateToken without deciding
// anything that needs the rest of the statement. A numeric token whose form
// does not say which number is the day keeps both numbers (`order_known`
// false); a token without a printed year keeps the year open. Which numbers
// exist in which month is settled later by the statement's date order.
//
// Thread safety: pure functions over constant tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "banking/text_memo.h"

namespace quill {

struct DateToken {
  std::optional<int32_t> year;
  uint32_t first = 0;   // the day when order_known; else the first number printed
  uint32_t second = 0;  // the month when order_known; else the second number
  bool order_known = false;
  bool operator==(const DateToken&) const = default;
};

// The words of a line as find_full_dates cuts them: split at white space,
// brackets, colons, bars, tildes and en and em dashes.
std::vector<std::string_view> date_words(std::string_view line);

// One text as a date, or nothing.
std::optional<DateToken> parse_date_token(std::string_view text);

// One text as a statement prints a row's date: parse_date_token's forms, and
// those statements print beyond them (kPrintedDateForms in dates.cpp): a
// time of day after the date ("16/03/2026 09:38", "16/03/2026 09:38:15 PM"),
// spaces around the separators ("16 / 03 / 2026"), and the date written
// yyyymmdd ("20260316").
std::optional<DateToken> parse_printed_date(std::string_view text);
// While one lives, parse_printed_date reads each distinct text once
// (text_memo.h): every proposed reading of a statement dates the same rows
// and the same column of dates again.
using PrintedDateMemo = TextMemo<std::optional<DateToken>, struct PrintedDateTag>;
// parse_printed_date's forms beyond parse_date_token's alone, for a caller
// that has already tried that on the same text.
std::optional<DateToken> parse_rewritten_date(std::string_view text);
// One word as a month from 1 to 12, or nothing.
std::optional<uint32_t> month_from_name(std::string_view word);
// Every date with a year in one line, in the order found (repeats included).
std::vector<DateToken> find_full_dates(std::string_view line);
// The most words a date starting at words[at] may take: three ("15 Jan
// 2024"), five where its parts are joined by "de" ("1 de enero de 2026").
size_t date_window_words(const std::vector<std::string_view>& words, size_t at);
// A word Spanish and Portuguese join a date's parts with ("de", "del"), any
// case (Term::JoinsDateParts).
bool is_date_connector(std::string_view word);
// A run of ASCII digits as a year: 1900..2200 as it is, 2443..2743 as a
// Buddhist-era year (minus 543); nothing otherwise.
std::optional<int32_t> read_full_year(std::string_view digits);
// Two digits are 2000 + their value; four go through read_full_year.
std::optional<int32_t> read_year(std::string_view text);

}  // namespace quill
