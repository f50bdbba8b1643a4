// Short month names read as months by what the statement prints elsewhere.
//
// A few short names are never read as months on their own (month_names_
// excluded.h): Afrikaans "Maa" (Maart), Portuguese "Out" (Outubro) and Polish
// "Lut" (Luty) are also common words, or begin names of different months in
// different languages. A statement that prints one of them as the month of a
// row's date ("01 Maa") usually writes that month out somewhere too: its
// period, its statement date ("14 Maart 2024"). While a PrintedMonths scope
// lives, such a short name is read as the month that the statement writes out
// in a date (a whole name of the table after a day's number) beginning with
// it, and only where every such date names the same month: a statement that prints "Lipiec" and "Lipanj" (July in
// Polish, June in Croatian) settles nothing, and "Lip" stays no month.
//
// Thread safety: each thread has its own scopes; a scope is used only on the
// thread that made it, and answers month_from_name on that thread alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "banking/text_item.h"

namespace quill {

class PrintedMonths {
 public:
  // Reads the month names the statement's runs write out.
  explicit PrintedMonths(const std::vector<TextItem>& items);
  ~PrintedMonths();
  PrintedMonths(const PrintedMonths&) = delete;
  PrintedMonths& operator=(const PrintedMonths&) = delete;

  // The month of `name` (lower-cased, without a trailing dot), a short name
  // never read alone, where this thread's innermost live scope found it
  // written out; nothing otherwise.
  static std::optional<uint32_t> month_of_excluded(std::string_view name);

 private:
  // Each short name found, with its month, or 0 where the words written out
  // name different months.
  std::vector<std::pair<std::string, uint32_t>> found_;
  PrintedMonths* outer_;
};

}  // namespace quill
