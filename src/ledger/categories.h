// Categories: the buckets a person files transactions under, one per
// transaction at most, each with a switch saying whether its name may be sent
// to a connected AI (off unless the person turns it on). A category is never
// deleted, only marked removed; a transaction pointing at a removed category
// reads as having none everywhere.
//
// A name is trimmed, 1 to 40 characters, and unique among live categories
// whatever its case. The database's unique index folds ASCII letters only, so
// the full Unicode case folding ("STRASSE" and "straße", "ΣΟΦΙΑ" and "σοφια")
// is checked here, under the database lock every writer holds.
//
// Thread safety: every command takes the database lock itself and holds it to
// its answer, the change event included; file_transactions runs under its
// caller's lock and inside its caller's transaction.
#pragma once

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

// A name longer than this no longer fits one line of the category picker.
inline constexpr size_t kMaxCategoryNameChars = 40;

// One live category as the page receives it.
struct CategoryRow {
  std::string id;
  std::string name;
  bool shared = false;
  bool shipped = false;
  int64_t transactions = 0;  // live transactions filed under it
};
void to_json(nlohmann::ordered_json& j, const CategoryRow& c);

// The stored form of a typed name. Refusals: "give the category a name, so you
// can find it again"; "that name is too long to read in a list. Keep it under
// 40 characters."
[[nodiscard]] Result<std::string> normalize_category_name(std::string_view typed);

// `name` with the full Unicode default case folding: two names are the same
// name when their folded forms are equal.
std::string fold_category_name(std::string_view name);

// Files `ids` under the live category `category_id` (none: no category) by
// hand and logs it; answers the number of live rows filed. An empty list
// answers 0 and does nothing. Refusal: "that category is no longer there".
[[nodiscard]] Result<uint64_t> file_transactions(Connection& conn, const std::vector<std::string>& ids,
                                                 const std::optional<std::string>& category_id);

// Every live category, ordered by name ignoring case.
[[nodiscard]] Result<std::vector<CategoryRow>> categories_list(Database& db);
[[nodiscard]] Result<CategoryRow> categories_create(App& app, Database& db, const std::string& name, bool shared);
[[nodiscard]] Result<CategoryRow> categories_update(App& app, Database& db, const std::string& id,
                                                    const std::string& name, bool shared);
// Marks the category removed and drops its rules, re-filing the table, in one
// transaction with its action-log row.
[[nodiscard]] Status categories_remove(App& app, Database& db, const std::string& id);
// file_transactions in one transaction with its action-log row.
[[nodiscard]] Result<uint64_t> categories_assign(App& app, Database& db, const std::vector<std::string>& ids,
                                                 const std::optional<std::string>& category_id);

}  // namespace quill
