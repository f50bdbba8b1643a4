// Attachments and their commands: see attachments.h.
#include "ledger/attachments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "app/change_events.h"
#include "base/system_error.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "db/action_log.h"
#include "db/one_transaction.h"
#include "documents/reading.h"
#include "documents/records.h"
#include "ledger/json_fields.h"
#include "library/folder_fd.h"
#include "library/granted_folder.h"
#include "library/library_root.h"
#include "library/names.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// The limit of 26,214,400 bytes is exactly 25 of these units, which is what lets the refusal text
// say "25 MB".
constexpr uint64_t kBytesPerMb = 1'048'576;

// The extension of the last part of `name`, decoded leniently, ASCII lower-cased.
std::optional<std::string> extension_of(std::string_view name) {
  // Only the text after the last slash is examined, so a dot in a folder name can't supply the
  // extension.
  const size_t slash = name.rfind('/');
  const std::string last = lossy_utf8(slash == std::string_view::npos ? name : name.substr(slash + 1));
  auto extension = file_extension(last);
  if (!extension) return std::nullopt;
  // Folding here lets callers compare against lower-case literals: "PDF" and "Pdf" both become
  // "pdf". Bytes outside A-Z stay as they are, whatever the locale.
  for (char& c : *extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

// PDF is left out on purpose: check_attachment_file accepts it separately, while
// attachments_preview relies on this test alone to turn it away.
bool is_image(const std::optional<std::string>& extension) {
  return extension && (*extension == "png" || *extension == "jpg" || *extension == "jpeg");
}

// True when some part of the typed path is ".", ".." or begins with ".": the
// trash, a pending restore and our own temporary files are never attachments,
// and a path that climbs is refused before it is resolved.
bool has_dot_part(std::string_view relative) {
  // The bound is inclusive because the position can equal the size after a trailing slash or for
  // an empty path. The end > at test then skips the empty part and keeps the index in range. For
  // "a/.b" the parts start at 0 and 2, and the second one answers true.
  size_t at = 0;
  while (at <= relative.size()) {
    size_t end = relative.find('/', at);
    if (end == std::string_view::npos) end = relative.size();
    if (end > at && relative[at] == '.') return true;
    at = end + 1;
  }
  return false;
}

// One library file that passed the checks.
struct LibraryFile {
  // The path to open on disk; `relative` is the one compared with documents.path.
  fs::path full;
  std::string relative;  // canonical, library-relative, "/" between parts
  uint64_t size = 0;
};

// The size of the regular file at `path`, opened without ever waiting on a
// named pipe; a special file answers kNotAFile with the file's name.
Result<uint64_t> regular_file_size(const fs::path& path, const std::string& name) {
  auto fd = open_regular_file(path);
  if (!fd.ok()) {
    // Only this code is reworded to carry the file's name; other failures pass on as they came.
    if (fd.code() == ErrorCode::not_a_file) return fail(name + " can't be attached. " + kNotAFile);
    return fd.failure();
  }
  struct stat st {};
  // Asking the open descriptor, not the path, ties the size to the file that was really opened,
  // even if the path is replaced in between.
  if (::fstat(fd->get(), &st) != 0) return system_failure(errno);
  return static_cast<uint64_t>(st.st_size);
}

// Resolves `relative` in the library and checks it as an attachment; the
// first failure is the folder's text, the system's text or the check's.
Result<LibraryFile> checked_library_file(const GrantedFolder& folder, const std::string& relative) {
  const std::string outside = folder_error_text(FolderError{FolderErrorKind::Outside, {}});
  // This tests the text as typed, before resolving, so "a/../b.pdf" is refused even though it
  // would land back inside the library.
  if (has_dot_part(relative)) return fail(outside);
  auto resolved = resolve_in_folder(folder, relative);
  if (!resolved.ok()) return resolved.failure();
  // The size comes before the type check, so a path that can't be opened answers with the system's
  // text and not with advice about file types.
  auto size = regular_file_size(*resolved, relative);
  if (!size.ok()) return size.failure();
  if (auto refused = check_attachment_file(relative, true, *size)) return fail(*refused);
  LibraryFile file{*resolved, relative_text(folder, *resolved), *size};
  // The canonical path is the key of the document row, so an empty one can't be filed.
  if (file.relative.empty()) return fail(outside);
  return file;
}

// Reads at most kMaxAttachmentBytes; a file that grew past the limit since it
// was checked is refused rather than read whole.
Result<std::vector<unsigned char>> read_bounded(const fs::path& path, const std::string& name) {
  // This is a second, separate open: the descriptor used to measure the size is already closed, so
  // the limit has to be enforced again on the bytes that arrive.
  auto opened = open_regular_file(path);
  if (!opened.ok()) return opened.failure();
  const UniqueFd fd = std::move(*opened);
  std::vector<unsigned char> bytes;
  unsigned char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      // An interrupted read delivered no bytes, so trying again loses nothing.
      if (errno == EINTR) continue;
      const int err = errno;
      return system_failure(err);
    }
    if (n == 0) break;
    const auto got = static_cast<size_t>(n);
    // Testing before the append keeps the vector within the limit: exactly 26,214,400 bytes pass,
    // one more is refused. Passing the limit plus one guarantees that check_attachment_file
    // returns a text, so the dereference always has a value.
    if (bytes.size() + got > kMaxAttachmentBytes)
      return fail(*check_attachment_file(name, true, kMaxAttachmentBytes + 1));
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

}  // namespace

std::optional<std::string> check_attachment_file(std::string_view name, bool check_size, uint64_t size) {
  const auto extension = extension_of(name);
  // The type is judged before the size, so an oversized file of the wrong type is told about its
  // type. A name without an extension is refused the same way.
  if (!extension || !(*extension == "pdf" || is_image(extension)))
    return std::string(name) + " can't be attached. Use a PDF, PNG or JPG.";
  if (check_size && size > kMaxAttachmentBytes) {
    // Rounds up, so a refused file is never described as 25 MB: 26,214,401 bytes divide to 25 with
    // 1 left over, which reads as 26 MB.
    const uint64_t mb = size / kBytesPerMb + (size % kBytesPerMb != 0 ? 1 : 0);
    return std::string(name) + " is " + std::to_string(mb) + " MB. Attachments can be up to 25 MB.";
  }
  return std::nullopt;
}

void to_json(nlohmann::ordered_json& j, const LinkedTransaction& t) {
  j = nlohmann::ordered_json{{"id", t.id},
                             {"statement", t.statement},
                             {"occurred_on", text_or_null(t.occurred_on)},
                             {"description", text_or_null(t.description)},
                             {"amount", t.amount},
                             {"direction", t.direction},
                             {"currency", text_or_null(t.currency)},
                             {"account_label", text_or_null(t.account_label)}};
}

void to_json(nlohmann::ordered_json& j, const CurrencyTotal& t) {
  j = nlohmann::ordered_json{{"currency", text_or_null(t.currency)}, {"cents", t.cents}};
}

void to_json(nlohmann::ordered_json& j, const LinkedTransactions& l) {
  // Both lists are converted element by element through the to_json overloads above.
  j = nlohmann::ordered_json{{"transactions", l.transactions}, {"totals", l.totals}};
}

// Keeps one running total per currency, found by linear search. Two absent currencies compare
// equal, so rows without one share a total. For example, MYR 500 out, MYR 200 in and 100 out with
// no currency give 100 for none, then 300 for MYR.
Result<std::vector<CurrencyTotal>> currency_totals(const std::vector<LinkedTransaction>& transactions) {
  constexpr const char* kTooLarge = "these amounts are too large to add up. Check the statements they come from.";
  std::vector<CurrencyTotal> totals;
  for (const LinkedTransaction& t : transactions) {
    int64_t signed_amount = t.amount;
    // Any direction other than "out" counts as money in and is negated. The subtraction is checked
    // because the smallest 64-bit value has no positive counterpart.
    if (t.direction != "out" && __builtin_sub_overflow(int64_t{0}, t.amount, &signed_amount)) return fail(kTooLarge);
    auto total = std::find_if(totals.begin(), totals.end(),
                              [&](const CurrencyTotal& existing) { return existing.currency == t.currency; });
    // Inserting may move the vector's storage, so the iterator is replaced by the one insert
    // returns.
    if (total == totals.end()) total = totals.insert(totals.end(), CurrencyTotal{t.currency, 0});
    // The check applies to each running sum, so an overflow part way is refused even when later
    // rows would have brought the total back into range.
    if (__builtin_add_overflow(total->cents, signed_amount, &total->cents)) return fail(kTooLarge);
  }
  // No currency first (an empty optional orders before any value), then codes.
  std::stable_sort(totals.begin(), totals.end(),
                   [](const CurrencyTotal& a, const CurrencyTotal& b) { return a.currency < b.currency; });
  return totals;
}

// Rows arrive sorted by path across all transactions, so appending leaves each list sorted. A
// transaction with no live attachment has no entry at all. The caller supplies the connection, and
// no lock is taken here.
Result<AttachmentPaths> attachment_paths(Connection& conn) {
  AttachmentPaths paths;
  Status read = conn.each_row(
      "SELECT l.transaction_id, f.path\n"
      "FROM attachment_links l JOIN documents f ON f.id = l.attachment_id\n"
      "WHERE f.deleted_at IS NULL\n"
      "ORDER BY f.path",
      {}, [&](const Statement& row) { paths[row.column_text(0)].push_back(row.column_text(1)); });
  if (!read.ok()) return read.failure();
  return paths;
}

// Stops at the first file that fails, in the order given. The sources need not be in the library,
// so no folder check applies.
Status attachments_check(const std::vector<std::string>& sources) {
  for (const std::string& source : sources) {
    const fs::path path(source);
    // Messages quote just the file name, not the whole path the person picked it from.
    const std::string name = lossy_utf8(path.filename().string());
    auto size = regular_file_size(path, name);
    if (!size.ok()) return size.failure();
    if (auto refused = check_attachment_file(name, true, *size)) return fail(*refused);
  }
  return Status::Ok();
}

// Works in three stages: files are checked on disk, then documents and transactions in the
// database, and only then is anything written. One bad file or id therefore refuses the whole
// request before the first write.
Result<uint64_t> attachments_link(App& app, Database& db, const std::vector<std::string>& relatives,
                                  const std::vector<std::string>& transaction_ids) {
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  std::vector<LibraryFile> files;
  for (const std::string& relative : relatives) {
    auto file = checked_library_file(*folder, relative);
    if (!file.ok()) return file.failure();
    files.push_back(std::move(*file));
  }
  // The lock is taken after the disk checks, so slow file access doesn't hold up other commands,
  // and it is kept until the function returns.
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  // With either list empty there is nothing to link, yet the change event still goes out. Files
  // that were named have passed their checks by this point.
  if (files.empty() || transaction_ids.empty()) {
    emit_changed(app, {ChangeTopic::Documents});
    return uint64_t{0};
  }
  for (const LibraryFile& file : files) {
    auto type =
        conn.query_text("SELECT doc_type FROM documents WHERE path = ?1 AND deleted_at IS NULL", {file.relative});
    if (!type.ok()) return type.failure();
    // A path with no live row yields an empty optional and passes, as does any other type;
    // set_document_type deals with those below.
    if (*type == std::optional<std::string>("bank_statement"))
      return fail(file.relative + " is a bank statement, so it cannot be attached.");
  }
  // Both the row and the statement it belongs to must be live, so a row of a removed statement
  // can't receive a link.
  for (const std::string& id : transaction_ids) {
    auto live = conn.query_int64(
        "SELECT EXISTS (SELECT 1 FROM transactions t JOIN documents d ON d.id = t.document_id\n"
        "WHERE t.id = ?1 AND t.deleted_at IS NULL AND d.deleted_at IS NULL)",
        {id});
    if (!live.ok()) return live.failure();
    if (*live == 0) return fail("That transaction is no longer in your Ledger.");
  }
  // Counts the ids requested, not the links newly made, so repeating a request logs the same
  // words.
  const std::string detail = "attached to " + std::to_string(transaction_ids.size()) +
                             (transaction_ids.size() == 1 ? " transaction" : " transactions");
  // Document rows, links and log rows belong to one transaction, so a file isn't left typed as an
  // attachment without its links.
  auto linked = in_one_transaction(conn, [&]() -> Result<uint64_t> {
    const std::string now = now_text();
    // Prepared once and run for each pair. A pair that would break a uniqueness constraint is
    // skipped without an error, which lets a request be repeated.
    auto link = conn.prepare(
        "INSERT OR IGNORE INTO attachment_links (attachment_id, transaction_id, created_at)\n"
        "VALUES (?1, ?2, ?3)");
    if (!link.ok()) return link.failure();
    uint64_t count = 0;
    for (const LibraryFile& file : files) {
      auto id = conn.query_text("SELECT id FROM documents WHERE path = ?1 AND doc_type = ?2 AND deleted_at IS NULL",
                                {file.relative, "attachment"});
      if (!id.ok()) return id.failure();
      // Lookups run inside the same transaction, so a file listed twice finds the row that its
      // first turn created.
      if (!id->has_value()) {
        auto made = set_document_type(conn, file.relative, DocType::Attachment);
        if (!made.ok()) return made.failure();
        *id = std::move(*made);
      }
      for (const std::string& transaction_id : transaction_ids) {
        // SQLite refuses new bindings on a statement that has been run and not reset, so the reset
        // comes first on every pass.
        link->reset();
        if (Status s = link->bind_all({**id, transaction_id, now}); !s.ok()) return s.failure();
        if (Status s = link->run(); !s.ok()) return s.failure();
        // Must be read straight after the run, before another write on this connection. A skipped
        // pair adds 0: two files and three ids with one pair skipped count 5.
        count += static_cast<uint64_t>(conn.changes());
      }
    }
    for (const LibraryFile& file : files) log_action(conn, ActionKind::Write, file.relative, detail);
    return count;
  });
  if (!linked.ok()) return linked.failure();
  // Sent only after the transaction has succeeded, so whoever reads again finds the links.
  emit_changed(app, {ChangeTopic::Documents});
  return linked;
}

// The path is compared as stored text, without resolving it in the library folder. One that
// matches nothing gives empty lists, not an error.
Result<LinkedTransactions> attachments_linked(Database& db, const std::string& relative) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  LinkedTransactions linked;
  // The left join keeps rows whose statement has no live account; their currency is null and they
  // fall into the total without one. A row without its own date sorts by its statement's date, and
  // position settles ties.
  Status read = guard->connection().each_row(
      "SELECT t.id, s.path, t.occurred_on, t.description, t.amount, t.direction, a.currency, a.label\n"
      "FROM attachment_links l\n"
      "JOIN documents f ON f.id = l.attachment_id\n"
      "JOIN transactions t ON t.id = l.transaction_id\n"
      "JOIN documents s ON s.id = t.document_id\n"
      "LEFT JOIN accounts a ON a.id = s.account_id AND a.deleted_at IS NULL\n"
      "WHERE f.path = ?1 AND t.deleted_at IS NULL AND s.deleted_at IS NULL\n"
      "ORDER BY COALESCE(t.occurred_on, s.doc_date), t.position",
      {relative}, [&](const Statement& row) {
        // Column numbers, the SELECT list and the field order of LinkedTransaction must agree, so
        // change all three together.
        linked.transactions.push_back(LinkedTransaction{
            row.column_text(0), row.column_text(1), row.column_optional_text(2), row.column_optional_text(3),
            row.column_int64(4), row.column_text(5), row.column_optional_text(6), row.column_optional_text(7)});
      });
  if (!read.ok()) return read.failure();
  // If the amounts overflow, the whole answer fails and the rows are not returned either.
  auto totals = currency_totals(linked.transactions);
  if (!totals.ok()) return totals.failure();
  linked.totals = std::move(*totals);
  return linked;
}

Status attachments_unlink(App& app, Database& db, const std::string& relative, const std::string& transaction_id) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  // When no document has this path the subquery is null, the comparison matches nothing and no
  // link is deleted.
  auto removed = conn.execute(
      "DELETE FROM attachment_links\n"
      "WHERE transaction_id = ?2\n"
      "AND attachment_id = (SELECT id FROM documents WHERE path = ?1)",
      {relative, transaction_id});
  if (!removed.ok()) return removed.failure();
  // Zero deleted rows covers an unknown path, an unknown transaction and a pair that was never
  // linked.
  if (*removed == 0) return fail("That file is not attached to this transaction.");
  log_action(conn, ActionKind::Write, relative, "taken off a transaction");
  emit_changed(app, {ChangeTopic::Documents});
  return Status::Ok();
}

Result<std::vector<unsigned char>> attachments_preview(App& app, const std::string& relative) {
  // Tested first, from the name alone, so a PDF is refused before the folder or the disk is
  // touched.
  if (!is_image(extension_of(relative))) return fail("Only images are shown here. Open the file to see it.");
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  auto file = checked_library_file(*folder, relative);
  if (!file.ok()) return file.failure();
  // Reads from the resolved path; the typed one serves only for messages.
  return read_bounded(file->full, relative);
}

}  // namespace quill
