// A long list of records in a shorter form for the page: the keys once and
// each record's values in their order, {"keys":[...],"rows":[[...],...]}.
// A ledger of 100,000 rows spends two thirds of its text on keys repeated in
// every row, and the page reads the whole text before it parses it; the page
// turns the rows back into the same records (ui/src/platform/bridge.ts).
//
// A column whose values repeat (a statement's path, date and account stand in
// each of its rows) is written once per value under "shared", in the order
// first met, and its rows hold each value's place among them:
// {"keys":[...],"shared":[null,[...],...],"rows":[...]}, null for a column
// written out; "shared" is left out where no column is. Only a column of
// strings, numbers, true, false and null is shared, so no two records hold the
// same object or array, and only where that makes it shorter.
//
// Only a list whose every element is an object with the same keys in the same
// order, written without spaces, takes this form: anything else is answered
// as nothing and goes to the page as it is. Values are copied as written, so
// the page parses exactly the values the core wrote.
//
// Thread safety: a pure function.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quill {

std::optional<std::string> reply_table(std::string_view json);

}  // namespace quill
