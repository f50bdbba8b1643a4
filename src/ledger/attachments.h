// Attachments: receipts, invoices and payment confirmations in the library,
// filed as documents of type `attachment` and linked to the ledger rows they
// prove. Links are many to many (one invoice paid in three transfers, one row
// with a receipt and its confirmation); a link is a setting, deleted outright,
// and the file stays either way.
//
// Paths from the page are resolved inside the library folder before anything
// is read or stored: a path that leaves the library, or names an entry whose
// name begins with ".", is refused as outside, and the document row is keyed
// by the canonical library-relative path, so one file is one attachment
// whatever spelling the page used.
//
// Thread safety: attachments_link, _linked and _unlink take the database lock
// and hold it to their answer; attachments_check and _preview take no lock and
// never touch the database (a preview works while the application is locked).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "base/text_hash.h"
#include "db/database.h"

namespace quill {

// 25 MiB: a phone photo or a scanned receipt is far below it, and a preview
// reads the whole file into memory.
inline constexpr uint64_t kMaxAttachmentBytes = 26'214'400;

// "{} can't be attached. Use a PDF, PNG or JPG." when `name`'s extension is not
// pdf, png, jpg or jpeg (any ASCII case); with `check_size`, "{} is {} MB.
// Attachments can be up to 25 MB." when `size` exceeds the limit; else nothing.
std::optional<std::string> check_attachment_file(std::string_view name, bool check_size, uint64_t size);

struct LinkedTransaction {
  std::string id;
  std::string statement;  // the statement's library-relative path
  std::optional<std::string> occurred_on;
  std::optional<std::string> description;
  int64_t amount = 0;  // cents, never below zero
  std::string direction;
  std::optional<std::string> currency;  // of the statement's live account
  std::optional<std::string> account_label;
};
void to_json(nlohmann::ordered_json& j, const LinkedTransaction& t);

struct CurrencyTotal {
  std::optional<std::string> currency;
  int64_t cents = 0;  // money out positive, money in negative
};
void to_json(nlohmann::ordered_json& j, const CurrencyTotal& t);

struct LinkedTransactions {
  std::vector<LinkedTransaction> transactions;
  std::vector<CurrencyTotal> totals;  // one per currency, the one without first
};
void to_json(nlohmann::ordered_json& j, const LinkedTransactions& l);

// Adds up `transactions` per currency: out positive, in negative, the total
// without a currency first, then ascending codes. Refuses a sum that would not
// fit in 64 bits rather than let it wrap.
[[nodiscard]] Result<std::vector<CurrencyTotal>> currency_totals(const std::vector<LinkedTransaction>& transactions);

// Transaction id -> library-relative paths of the live attachment documents
// linked to it, each list ascending by path. Searched with a std::string_view.
using AttachmentPaths = std::unordered_map<std::string, std::vector<std::string>, TextHash, std::equal_to<>>;
[[nodiscard]] Result<AttachmentPaths> attachment_paths(Connection& conn);

// Checks files anywhere on disk before they are imported; null when all pass.
[[nodiscard]] Status attachments_check(const std::vector<std::string>& sources);
// Links every file of `relatives` to every row of `transaction_ids`, making
// each file an attachment document; answers the number of links made.
[[nodiscard]] Result<uint64_t> attachments_link(App& app, Database& db, const std::vector<std::string>& relatives,
                                                const std::vector<std::string>& transaction_ids);
[[nodiscard]] Result<LinkedTransactions> attachments_linked(Database& db, const std::string& relative);
[[nodiscard]] Status attachments_unlink(App& app, Database& db, const std::string& relative,
                                        const std::string& transaction_id);
// The bytes of an image attachment; reads at most the size limit.
[[nodiscard]] Result<std::vector<unsigned char>> attachments_preview(App& app, const std::string& relative);

}  // namespace quill
