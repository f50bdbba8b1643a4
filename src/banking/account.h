// Printed account number: finds the number of the account a statement belongs
// to in the statement's Markdown text, usually after a label such as
// "account number" or "a/c no", and hands it on with the index of the line it
// was read from, together with the statement date it is given.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quill {

struct PrintedEntry {
  std::optional<std::string> value;
  std::optional<size_t> line;  // counted from 0
  bool operator==(const PrintedEntry&) const = default;
};

struct PrintedFacts {
  PrintedEntry doc_date;        // the date passed in; never a line
  PrintedEntry account_number;  // as printed, with the line it was read from
};

PrintedFacts read_account_number(std::string_view text, const std::optional<std::string>& statement_date);

// The first account number text in `text`, or nothing.
std::optional<std::string> parse_account_digits(std::string_view text);

}  // namespace quill
