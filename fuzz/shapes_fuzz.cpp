// Fuzz target of the text readers of statements: token shapes, dates, month
// names, whole-line date search, figures without cents and the printed
// account number. Any input must neither crash nor reach undefined
// behaviour; money must stay in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "banking/account.h"
#include "banking/dates.h"
#include "banking/figures_without_cents.h"
#include "banking/shapes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto check_money = [](const quill::TokenShape& shape) {
    if (!quill::is_money(shape)) return;
    int64_t c = quill::money_cents(shape);
    if (c > 99999999999999999LL || c < -99999999999999999LL) std::abort();
  };
  check_money(quill::classify_token(text));
  {
    const quill::WholeFigures in_whole_units;
    check_money(quill::classify_token(text));
  }
  (void)quill::figures_without_cents({quill::TextItem{std::string(text)}});
  if (auto d = quill::parse_date_token(text)) {
    if (d->order_known && (d->first < 1 || d->first > 31 || d->second < 1 || d->second > 12)) std::abort();
  }
  (void)quill::month_from_name(text);
  (void)quill::find_full_dates(text);
  (void)quill::parse_account_digits(text);
  (void)quill::read_account_number(text, std::nullopt);
  return 0;
}
