// Importing one file into the top of the library. Two questions are settled
// first and answered to the caller, who may call again with a decision: is the
// same content already in the library (a duplicate, by size then SHA-256;
// overridden by allow_duplicate), and is the name taken (a conflict, settled by
// OnConflict: ask, keep both under a free name, replace — the old file goes to
// the trash — or skip). The copy is complete or absent: it is written under a
// hidden temporary name and put in place only when it is whole, never over a
// file that appeared meanwhile.
//
// Thread safety: runs on the commands worker; the Database lock is taken briefly
// (at most twice), never across the copy or the hashing.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/dispatcher.h"
#include "base/result.h"
#include "db/database.h"

namespace quill {

enum class OnConflict { Ask, KeepBoth, Replace, Skip };

template <>
struct ArgRead<OnConflict> {
  static std::optional<std::string> read(const nlohmann::json& value, OnConflict& out) {
    return read_variant(value, out,
                        {{"ask", OnConflict::Ask},
                         {"keep_both", OnConflict::KeepBoth},
                         {"replace", OnConflict::Replace},
                         {"skip", OnConflict::Skip}});
  }
};

struct ImportOutcome {
  std::string status;  // "imported", "skipped", "conflict", "duplicate"
  std::string name;
  std::optional<std::string> existing;  // "duplicate" only
};
void to_json(nlohmann::ordered_json& j, const ImportOutcome& o);

Result<ImportOutcome> library_import_file(App& app, Database& db, const std::string& source,
                                          std::optional<OnConflict> on_conflict, std::optional<bool> allow_duplicate);

}  // namespace quill
