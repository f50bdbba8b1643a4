// The shared-as lookups: what each statement description is shared as. The
// name ("Contact 3") is the one thing of a contact that leaves the computer;
// the nickname and the rule phrase stay on the person's screen. Each answers a
// map keyed by the description exactly as passed; a description without a
// value has no entry. They work on the open database ("main") and on an
// attached copy ("incoming", "rolling_backup"), naming the schema in the SQL.
//
// Thread safety: as the Connection passed in (the caller holds the Database
// lock). Read-only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "aliases/contact_rules.h"
#include "base/result.h"
#include "base/text_hash.h"
#include "db/sqlite.h"

namespace quill {

using SharedAsMap = std::unordered_map<std::string, std::string>;

// Description to the stored name of the contact its line is shared as.
Result<SharedAsMap> shared_as_names(Connection& conn, const std::vector<std::string>& descriptions,
                                    std::string_view schema = "main");
// Description to that contact's nickname, when it has one.
Result<SharedAsMap> shared_as_nicknames(Connection& conn, const std::vector<std::string>& descriptions,
                                        std::string_view schema = "main");
// Description to the phrase of the contact rule that named its line; lines the
// person named or kept unnamed have none.
Result<SharedAsMap> shared_as_rules(Connection& conn, const std::vector<std::string>& descriptions,
                                    std::string_view schema = "main");

// What one description is shared as: the three lookups' answers for it.
struct SharedAs {
  std::optional<std::string> name;
  std::optional<std::string> nickname;
  std::optional<std::string> rule;
};

// The same three lookups one description at a time, for a caller that meets
// the descriptions while it reads them and should not hold them all: every
// contact line is read once, with its contact, in one query, and each
// description is then answered from memory.
class SharedAsLookup {
 public:
  static Result<SharedAsLookup> prepare(Connection& conn, std::string_view schema = "main");
  // What the description with `key` (its description_key) is shared as, or
  // nullptr when it is shared as nothing. The pointer lives as long as the
  // lookup.
  const SharedAs* find_by_key(std::string_view key) const;

 private:
  SharedAsLookup() = default;
  std::unordered_map<std::string, SharedAs, TextHash, std::equal_to<>> lines_;
};

}  // namespace quill
