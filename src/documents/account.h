// The document's account: a document is filed under one of the person's
// accounts by setting its `account_id`, a property of the document, never a
// container. The account number printed on a statement, as read when it was
// filed, is offered to the page as a suggestion.
//
// Thread safety: each function takes the database lock itself and holds it to
// the answer, the change event included.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/app.h"
#include "base/result.h"
#include "db/database.h"

namespace quill {

struct AccountSuggestion {
  std::optional<std::string> account_number;
};
void to_json(nlohmann::ordered_json& j, const AccountSuggestion& s);

// Files the document at `relative` under `account_id` (none clears it). The
// row is made when the path has none and brought back when it is in the trash.
// Refusals: the guard's; "path is outside the granted folder" for a path that
// cannot be a library key; "that account no longer exists"; "could not look up
// the account: {}"; the database error's text.
Status documents_set_account(App& app, Database& db, const std::string& relative,
                             const std::optional<std::string>& account_id);

// The printed account number of the live bank statement at `relative` whose
// figures were kept (proven, confirmed or waiting for review), or null: a
// statement held back or discarded suggests nothing.
// Refusals: the guard's; "could not look up the document: {}".
Result<AccountSuggestion> documents_account_suggestion(Database& db, const std::string& relative);

}  // namespace quill
