// Search over descriptions, document paths and notes; see search.h. Nothing is indexed, so this file alone knows
// how a word matches and how the library is walked for notes.
#include "documents/search.h"

#include <fcntl.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <system_error>

#include "base/folder_step.h"
#include "base/system_error.h"
#include "base/utf8.h"
#include "documents/library_access.h"
#include "documents/text_forms.h"

namespace quill {
namespace {

// Words shorter than this many UTF-8 bytes are dropped: "ab" and "12" find too much.
constexpr size_t kMinWordBytes = 3;

bool is_word_char(UChar32 c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Calls `each(word)` for every search word of an already lower-cased text;
// stops early when `each` answers true and then answers true itself.
template <class F>
bool for_each_word(std::string_view lowered, F&& each) {
  const size_t n = lowered.size();
  std::optional<size_t> start;
  for (size_t at = 0; at < n;) {
    const size_t here = at;
    const Decoded c = decode_utf8(lowered, at);
    at += c.len;
    const bool word = c.cp >= 0 && is_word_char(c.cp);
    if (word && !start) start = here;
    if (!word && start) {
      if (here - *start >= kMinWordBytes && each(lowered.substr(*start, here - *start))) return true;
      start.reset();
    }
  }
  if (start && n - *start >= kMinWordBytes && each(lowered.substr(*start))) return true;
  return false;
}

bool begins_one_another(std::string_view a, std::string_view b) {
  return a.size() <= b.size() ? b.substr(0, a.size()) == a : a.substr(0, b.size()) == b;
}

// The query's words, split once per call; matching against them gives the
// same answers as words_match with the query text.
class QueryWords {
 public:
  explicit QueryWords(std::string_view query) : words_(search_words(lower_full(query))) {}
  bool empty() const { return words_.empty(); }
  bool matches(std::string_view text) const {
    if (words_.empty()) return false;
    const std::string lowered = lower_full(text);
    return for_each_word(lowered, [&](std::string_view word) {
      for (const auto& q : words_) {
        if (begins_one_another(q, word)) return true;
      }
      return false;
    });
  }

 private:
  std::vector<std::string> words_;
};

std::string cut_line(std::string_view trimmed) {
  if (count_code_points(trimmed) <= kNoteLineChars) return std::string(trimmed);
  size_t at = 0;
  for (size_t i = 0; i < kNoteLineChars - 1 && at < trimmed.size(); ++i) at += decode_utf8(trimmed, at).len;
  return std::string(trimmed.substr(0, at)) + "\u2026";
}

template <class T>
SearchPage<T> cut_to_page(std::vector<T> list) {
  SearchPage<T> page;
  page.total = list.size();
  if (list.size() > kSearchPageSize) list.resize(kSearchPageSize);
  page.items = std::move(list);
  return page;
}

// The note hits of the open folder `fd`, `prefix` its path below the root
// ("" for the root), depth first in the order of the names' bytes. Each
// sub-folder is opened from its parent without following a link, so a folder
// swapped for a link meanwhile is not searched.
Status search_notes_in(const std::filesystem::path& root, int fd, const std::string& prefix, const QueryWords& words,
                       std::vector<NoteHit>& hits) {
  auto entries = folder_entries(fd);
  if (!entries.ok()) return entries.failure();
  for (const FolderEntry& entry : *entries) {
    const std::string& name = entry.name;
    if (name.front() == '.') continue;
    // A name that is not UTF-8 cannot be answered as text without becoming
    // some other file's name.
    if (!is_valid_utf8(name)) continue;
    const std::string relative = prefix.empty() ? name : prefix + "/" + name;
    if (entry.kind == FolderEntryKind::folder) {
      UniqueFd sub = open_folder_step(fd, name);
      if (sub.get() < 0) {
        // Gone, or a link since it was listed: not a folder of the library.
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) continue;
        return system_failure(errno);
      }
      if (Status s = search_notes_in(root, sub.get(), relative, words, hits); !s.ok()) return s;
      continue;
    }
    const std::string lowered_name = lower_full(name);
    if (lowered_name.size() < 3 || lowered_name.compare(lowered_name.size() - 3, 3, ".md") != 0) continue;
    if (words.matches(file_stem(name))) {
      hits.push_back({relative, std::nullopt});
      continue;
    }
    // Only a regular file is read (a named pipe would wait for a writer
    // forever), and a note that is a link only when it leads to a file inside
    // the library: search must not show lines of files the library was not given.
    auto read = read_library_file_at(fd, name, root);
    if (!read.ok() || !is_valid_utf8(*read)) continue;
    const std::string& text = *read;
    auto lines = text_lines(text);
    if (!text.empty() && text.back() == '\n') lines.pop_back();
    for (auto line : lines) {
      if (words.matches(line)) {
        hits.push_back({relative, cut_line(trim_white_space(line))});
        break;
      }
    }
  }
  return Status::Ok();
}

Status search_notes_with(const std::filesystem::path& root, const std::filesystem::path& folder,
                         const QueryWords& words, std::vector<NoteHit>& hits) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return system_failure(errno);
  const std::string full = folder.string();
  const std::string root_text = root.string();
  std::string prefix;
  if (full.compare(0, root_text.size(), root_text) == 0) {
    prefix = full.substr(root_text.size());
    while (!prefix.empty() && prefix.front() == '/') prefix.erase(0, 1);
  }
  return search_notes_in(root, fd.get(), prefix, words, hits);
}

nlohmann::ordered_json opt_json(const std::optional<std::string>& v) {
  if (v) return *v;
  return nullptr;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const TransactionHit& h) {
  j = nlohmann::ordered_json{{"relative", h.relative},
                             {"document_id", h.document_id},
                             {"doc_date", opt_json(h.doc_date)},
                             {"verified", h.verified},
                             {"account_label", opt_json(h.account_label)},
                             {"currency", opt_json(h.currency)},
                             {"occurred_on", opt_json(h.occurred_on)},
                             {"description", h.description},
                             {"amount", h.amount},
                             {"direction", h.direction}};
}

void to_json(nlohmann::ordered_json& j, const DocumentHit& h) {
  j = nlohmann::ordered_json{{"relative", h.relative}, {"kind", h.kind}, {"doc_date", opt_json(h.doc_date)}};
}

void to_json(nlohmann::ordered_json& j, const NoteHit& h) {
  j = nlohmann::ordered_json{{"relative", h.relative}, {"line", opt_json(h.line)}};
}

template <class T>
static nlohmann::ordered_json page_json(const SearchPage<T>& p) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const auto& item : p.items) items.push_back(item);
  return nlohmann::ordered_json{{"items", std::move(items)}, {"total", p.total}};
}

void to_json(nlohmann::ordered_json& j, const SearchResults& r) {
  j = nlohmann::ordered_json{{"transactions", page_json(r.transactions)},
                             {"documents", page_json(r.documents)},
                             {"notes", page_json(r.notes)},
                             {"ran", r.ran}};
}

std::vector<std::string> search_words(std::string_view lowered) {
  std::vector<std::string> words;
  for_each_word(lowered, [&](std::string_view w) {
    words.emplace_back(w);
    return false;
  });
  return words;
}

bool words_match(std::string_view text, std::string_view query) {
  return QueryWords(query).matches(text);
}

std::string_view file_stem(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return name;
  const size_t ext = name.size() - dot - 1;
  if (ext >= 1 && ext <= 5) return name.substr(0, dot);
  return name;
}

Status search_notes(const std::filesystem::path& root, const std::filesystem::path& folder, std::string_view query,
                    std::vector<NoteHit>& hits) {
  return search_notes_with(root, folder, QueryWords(query), hits);
}

namespace {

// The transaction rows whose description matches, newest first.
Result<std::vector<TransactionHit>> search_transactions(Connection& conn, const QueryWords& words) {
  // Rows are matched first and only the hits are sorted: most rows of a
  // large library are no hit, and sorting them all would cost more than the
  // matching itself.
  struct Keyed {
    TransactionHit hit;
    std::optional<std::string> when;
    int64_t position;
  };
  std::vector<Keyed> keyed;
  auto stmt = conn.prepare(
      "SELECT d.id, d.path, d.doc_date, d.verified, a.label, a.currency, t.occurred_on, t.description, t.amount, "
      "t.direction, t.position FROM transactions t JOIN documents d ON d.id = t.document_id "
      "LEFT JOIN accounts a ON a.id = d.account_id AND a.deleted_at IS NULL "
      "WHERE t.deleted_at IS NULL AND d.deleted_at IS NULL AND t.description IS NOT NULL");
  if (!stmt.ok()) return stmt.failure();
  for (;;) {
    auto step = stmt->step();
    if (!step.ok()) return step.failure();
    if (!*step) break;
    std::string description = stmt->column_text(7);
    if (!words.matches(description)) continue;
    Keyed k;
    k.hit.document_id = stmt->column_text(0);
    k.hit.relative = stmt->column_text(1);
    k.hit.doc_date = stmt->column_optional_text(2);
    k.hit.verified = stmt->column_int64(3) != 0;
    k.hit.account_label = stmt->column_optional_text(4);
    k.hit.currency = stmt->column_optional_text(5);
    k.hit.occurred_on = stmt->column_optional_text(6);
    k.hit.description = std::move(description);
    k.hit.amount = stmt->column_int64(8);
    k.hit.direction = stmt->column_text(9);
    k.position = stmt->column_int64(10);
    k.when = k.hit.occurred_on ? k.hit.occurred_on : k.hit.doc_date;
    keyed.push_back(std::move(k));
  }
  // Newest first: by the row's date (else its statement's), then the
  // statement's date, then the position; rows with no date at all come last.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.when != b.when) return b.when < a.when;
    if (a.hit.doc_date != b.hit.doc_date) return b.hit.doc_date < a.hit.doc_date;
    return b.position < a.position;
  });
  std::vector<TransactionHit> transactions;
  transactions.reserve(keyed.size());
  for (auto& k : keyed) transactions.push_back(std::move(k.hit));
  return transactions;
}

// The documents whose file name matches, newest first.
Result<std::vector<DocumentHit>> search_documents(Connection& conn, const QueryWords& words) {
  auto docs = conn.prepare(
      "SELECT path, doc_type, doc_date FROM documents WHERE deleted_at IS NULL "
      "ORDER BY COALESCE(doc_date, created_at) DESC");
  if (!docs.ok()) return docs.failure();
  std::vector<DocumentHit> documents;
  for (;;) {
    auto step = docs->step();
    if (!step.ok()) return step.failure();
    if (!*step) break;
    std::string path = docs->column_text(0);
    if (!words.matches(file_stem(path))) continue;
    auto kind = docs->column_optional_text(1);
    documents.push_back({std::move(path), kind ? *kind : "unsorted", docs->column_optional_text(2)});
  }
  return documents;
}

}  // namespace

Result<SearchResults> documents_search(App& app, Database& db, const std::optional<std::string>& query) {
  const std::string_view trimmed = query ? trim_white_space(*query) : std::string_view();
  SearchResults results;
  if (count_code_points(trimmed) < 2) return results;
  const QueryWords words(trimmed);
  if (words.empty()) return results;

  // The database is held for its two searches only, not while notes are read.
  std::vector<TransactionHit> transactions;
  std::vector<DocumentHit> documents;
  {
    auto guard = with_database(db);
    if (!guard.ok()) return guard.failure();
    auto rows = search_transactions(guard->connection(), words);
    if (!rows.ok()) return rows.failure();
    transactions = std::move(*rows);
    auto files = search_documents(guard->connection(), words);
    if (!files.ok()) return files.failure();
    documents = std::move(*files);
  }

  auto root = documents_library_root(app);
  if (!root.ok()) return root.failure();
  std::vector<NoteHit> notes;
  if (Status s = search_notes_with(*root, *root, words, notes); !s.ok()) return s.failure();

  results.transactions = cut_to_page(std::move(transactions));
  results.documents = cut_to_page(std::move(documents));
  results.notes = cut_to_page(std::move(notes));
  results.ran = true;
  return results;
}

}  // namespace quill
