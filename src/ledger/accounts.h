// Accounts: whose money a statement is. An account has a label the person
// chooses, optionally the bank and the account number, and always a currency:
// every amount is a bare number of cents, so the currency is what keeps a
// ringgit account and a dollar account from being added into one figure.
// Every statement filed under an account inherits its currency. An account is
// a property of a document (its `account_id`), never a container: removing one
// detaches its statements and removes none of them.
//
// Thread safety: every command takes the database lock itself and holds it to
// its answer, the change event included; account_currency runs under its
// caller's lock. The pure helpers run anywhere.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "db/database.h"

namespace quill {

inline constexpr const char* kAccountGone = "that account no longer exists";

// The codes the account form offers, in the order it shows them.
inline constexpr std::array<const char*, 16> kSuggestedCurrencies = {
    "MYR", "SGD", "USD", "EUR", "GBP", "AUD", "JPY", "IDR", "THB", "PHP", "INR", "CNY", "HKD", "CAD", "NZD", "CHF"};

// One live account as the page receives it.
struct AccountRow {
  std::string id;
  std::string label;
  std::optional<std::string> bank;
  std::optional<std::string> account_number;
  std::string currency;
  int64_t documents = 0;  // live documents of any type filed under it
};
void to_json(nlohmann::ordered_json& j, const AccountRow& a);

// The stored code of a typed currency: trimmed, ASCII letters upper-cased,
// exactly three letters A-Z. Refusal: "'{}' is not a currency code. Use the
// three-letter form, like MYR or USD." quoting the text as typed.
[[nodiscard]] Result<std::string> parse_currency(std::string_view typed);

// The trimmed text, or none when it was none or trims to nothing.
std::optional<std::string> trim_to_null(const std::optional<std::string>& text);

// The currency of the live account `account_id`, or none (also when the
// database cannot be read).
std::optional<std::string> account_currency(Connection& conn, const std::string& account_id);

[[nodiscard]] Result<std::vector<AccountRow>> accounts_list(Database& db);
[[nodiscard]] Result<AccountRow> accounts_create(App& app, Database& db, const std::string& label,
                                                 const std::optional<std::string>& bank,
                                                 const std::optional<std::string>& account_number,
                                                 const std::string& currency);
[[nodiscard]] Result<AccountRow> accounts_update(App& app, Database& db, const std::string& id,
                                                 const std::string& label, const std::optional<std::string>& bank,
                                                 const std::optional<std::string>& account_number,
                                                 const std::string& currency);
// Detaches the account's documents and marks it removed, in one transaction
// with its action-log row; answers the number of documents detached.
[[nodiscard]] Result<uint64_t> accounts_remove(App& app, Database& db, const std::string& id);
std::vector<std::string> accounts_suggested_currencies();

}  // namespace quill
