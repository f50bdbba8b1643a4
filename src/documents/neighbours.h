// The services of the ledger and the shared-as names that the documents area
// calls while it stores a statement or shows one: filing rows by the category
// rules, filing description lines by the contact rules, and looking up the
// shared-as name of descriptions. Those areas fill the hooks when they are set
// up; until then there are no rules and no names, so nothing is filed, the
// rule calls answer 0 and no description has a shared-as name.
//
// Thread safety: set the hooks during set-up, before any command or thread
// runs; the callers run under the database lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "db/sqlite.h"

// The calls live in their own namespace so that the neighbouring areas can
// name their own functions as they like without clashing with these.
namespace quill::neighbours {

// Files the transactions of one document (all when none) by the category
// rules; answers the number of rows whose category changed.
using CategoryRulesHook = std::function<Result<int64_t>(Connection&, const std::optional<std::string>& document_id)>;
// Applies the contact rules to every description key; answers the keys changed.
using ContactRulesHook = std::function<Result<int64_t>(Connection&)>;
// Answers shared_as_names below.
using SharedAsNamesHook = std::function<Result<std::map<std::string, std::string>>(
    Connection&, const std::vector<std::string>& descriptions)>;

void set_category_rules_hook(CategoryRulesHook hook);
void set_contact_rules_hook(ContactRulesHook hook);
void set_shared_as_names_hook(SharedAsNamesHook hook);

Result<int64_t> apply_category_rules(Connection& conn, const std::optional<std::string>& document_id);
Result<int64_t> apply_contact_rules(Connection& conn);

// Map from description text to the shared-as name of its contact line, for
// every given description whose description key has a line with a contact.
Result<std::map<std::string, std::string>> shared_as_names(Connection& conn,
                                                           const std::vector<std::string>& descriptions);

}  // namespace quill::neighbours
