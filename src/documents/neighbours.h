// The services of the ledger and the shared-as names that the documents area
// calls while it stores a statement or shows one: filing rows by the category
// rules, filing description lines by the contact rules, and looking up the
// shared-as name of descriptions. Those areas are built on this one, so
// src/root builds the calls from them once at start-up and the App holds them
// as a managed state, which the filing and the document page are handed.
//
// Thread safety: constant once built; the callers run under the database lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/hook.h"
#include "base/result.h"
#include "db/sqlite.h"

namespace quill {

struct Neighbours {
  // Files the transactions of one document (all when none) by the category
  // rules; answers the number of rows whose category changed.
  Hook<Result<int64_t>(Connection&, const std::optional<std::string>& document_id)> apply_category_rules{
      "the category rules"};
  // Applies the contact rules to every description key; answers the keys changed.
  Hook<Result<int64_t>(Connection&)> apply_contact_rules{"the contact rules"};
  // Map from description text to the shared-as name of its contact line, for
  // every given description whose description key has a line with a contact.
  Hook<Result<std::map<std::string, std::string>>(Connection&, const std::vector<std::string>& descriptions)>
      shared_as_names{"the shared-as names"};
};

}  // namespace quill
