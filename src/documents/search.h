// Search: the person's words looked for in three places at once, transaction
// descriptions, document paths and notes (markdown files of the library), with
// three short lists as the answer. Nothing is indexed: every call reads the
// live rows and walks the library folder. A match is a matter of whole words
// and word beginnings: a query word matches a text word when one of the two
// begins with the other, both lower-cased.
//
// Thread safety: documents_search holds the database lock only for its two
// queries and walks the notes without it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "db/database.h"

namespace quill {

// Each list carries at most this many items, so a reply stays small.
inline constexpr size_t kSearchPageSize = 60;
// A matching note line is cut to this many characters, the last an ellipsis.
inline constexpr size_t kNoteLineChars = 160;

struct TransactionHit {
  std::string relative;
  std::string document_id;
  std::optional<std::string> doc_date;
  bool verified = false;
  std::optional<std::string> account_label;
  std::optional<std::string> currency;
  std::optional<std::string> occurred_on;
  std::string description;
  int64_t amount = 0;
  std::string direction;
};
struct DocumentHit {
  std::string relative;
  std::string kind;
  std::optional<std::string> doc_date;
};
struct NoteHit {
  std::string relative;
  std::optional<std::string> line;
};

template <class T>
struct SearchPage {
  std::vector<T> items;
  uint64_t total = 0;
};

struct SearchResults {
  SearchPage<TransactionHit> transactions;
  SearchPage<DocumentHit> documents;
  SearchPage<NoteHit> notes;
  bool ran = false;
};

void to_json(nlohmann::ordered_json& j, const TransactionHit& h);
void to_json(nlohmann::ordered_json& j, const DocumentHit& h);
void to_json(nlohmann::ordered_json& j, const NoteHit& h);
void to_json(nlohmann::ordered_json& j, const SearchResults& r);

// The search words of an already lower-cased text, in order: maximal runs of
// letters and numbers at least 3 bytes long.
std::vector<std::string> search_words(std::string_view lowered);

// True when some word of `query` and some word of `text` begin one with the other.
bool words_match(std::string_view text, std::string_view query);

// `name` without its last extension of 1 to 5 bytes.
std::string_view file_stem(std::string_view name);

// Appends the note hits of `folder` (walked depth first) to `hits`; fails with
// the system's text when a folder cannot be listed.
Status search_notes(const std::filesystem::path& root, const std::filesystem::path& folder, std::string_view query,
                    std::vector<NoteHit>& hits);

Result<SearchResults> documents_search(App& app, Database& db, const std::optional<std::string>& query);

}  // namespace quill
