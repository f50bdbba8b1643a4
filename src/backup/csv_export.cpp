// CSV export: the queries, the files and the command; the engine-order sort is in engine_order.h, the coverage note in
// coverage_note.h; see csv_export.h.
#include "backup/csv_export.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>

#include "backup/engine_order.h"
#include "backup/format.h"
#include "backup/work_files.h"
#include "backup/write_failure.h"
#include "base/clock.h"
#include "base/sync.h"
#include "base/time_text.h"
#include "base/unique_fd.h"
#include "documents/records.h"
#include "library/file_ops.h"
#include "library/folder_fd.h"

namespace quill {
namespace {

constexpr const char* kCrLf = "\r\n";

// A cell that cannot be read as it must be: reported like the engine's texts.
constexpr const char* kNotCents = "A stored amount is not a whole number of cents.";

// The column as UTF-8 bytes, empty for NULL; valid until the next step.
std::string_view view_at(Statement& row, int col) {
  const unsigned char* text = sqlite3_column_text(row.get(), col);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(row.get(), col))};
}

Result<int64_t> integer_at(Statement& row, int col) {
  if (sqlite3_column_type(row.get(), col) != SQLITE_INTEGER) return fail(kNotCents);
  return row.column_int64(col);
}

// csv_quote of `prefix` (when not NUL) followed by `text`, appended in place.
void append_quoted(std::string& out, std::string_view text, char prefix = '\0') {
  const bool quote =
      std::any_of(text.begin(), text.end(), [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
  if (quote) out += '"';
  if (prefix != '\0') out += prefix;
  if (!quote) {
    out += text;
    return;
  }
  // Runs between inner quotes are copied whole; each inner quote is doubled.
  for (size_t at = text.find('"'); at != std::string_view::npos; at = text.find('"')) {
    out.append(text.substr(0, at + 1));
    out += '"';
    text.remove_prefix(at + 1);
  }
  out += text;
  out += '"';
}

// csv_cell, appended in place: a million-row export makes no string per cell.
void append_cell(std::string& out, std::string_view text) {
  append_quoted(out, text, needs_formula_guard(text) ? '\'' : '\0');
}

// Appends one row's cells, comma-separated, without the line end.
using RowFormat = std::function<Status(Statement&, std::string&)>;

// Buffered bytes are handed to the file once this many have gathered.
constexpr size_t kWriteChunk = 1 << 20;

Failure write_failure(const std::string& name, int err) {
  return fail(export_write_failure(err, name));
}

Status write_all(int fd, std::string_view bytes, const std::string& name) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return write_failure(name, errno);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Status::Ok();
}

// The bytes bound for one export file, handed over a chunk at a time so
// memory stays bounded by one chunk whatever the row count.
struct CsvSink {
  UniqueFd fd;
  std::string name;  // the file's name in the chosen folder, for a failure's sentence
  std::string buffer;

  Status end_line() {
    buffer += kCrLf;
    if (buffer.size() < kWriteChunk) return Status::Ok();
    Status s = write_all(fd.get(), buffer, name);
    buffer.clear();
    return s;
  }
};

std::atomic<ExportStepHook> g_export_hook{nullptr};

// A new file of the export's own beside the file it becomes, so nothing but
// that new file is ever written: ".quillomere-export-{uuid}.part", made
// exclusively, never through a link, readable and writable by its owner only.
// With a records folder, a record there names it first, as a backup's does,
// so a run killed while it writes leaves it to the next start to clear.
struct ExportWork {
  std::filesystem::path path;
  UniqueFd fd;
  std::unique_ptr<UnfinishedBackup> unfinished;  // discards the record (and the file) when dropped
  void placed() {
    if (unfinished) unfinished->finish();
  }
};

Result<ExportWork> open_export_work(const std::filesystem::path& folder, const std::string& name,
                                    const std::filesystem::path& records) {
  ExportWork work;
  if (records.empty()) {
    work.path = folder / (".quillomere-export-" + uuid_v4() + ".part");
    work.fd = UniqueFd(::open(work.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (work.fd.get() < 0) return write_failure(name, errno);
    return work;
  }
  work.unfinished = std::make_unique<UnfinishedBackup>(WorkKind::Export);
  int err = 0;
  if (Status s = work.unfinished->start(folder / name, records, &err); !s.ok()) {
    if (err != 0) return write_failure(name, err);
    return fail(name + " could not be written (" + s.error() + "). Export again.", s.code());
  }
  work.path = work.unfinished->working();
  work.fd = UniqueFd(::open(work.path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (work.fd.get() < 0) return write_failure(name, errno);
  return work;
}

// Gives the finished work file its name. What stands there is looked at
// first: a link (symbolic, or another name of a file kept elsewhere), a
// folder or a special file is refused and left as it was. The rename only
// ever replaces a name, so even a link put there after the look has the file
// it reached left untouched. On failure the work file is removed.
Status place_export_file(const std::filesystem::path& folder, const std::filesystem::path& work,
                         const std::string& name) {
  const std::filesystem::path path = folder / name;
  auto refuse = [&](Failure why) -> Status {
    ::unlink(work.c_str());
    return why;
  };
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1))
      return refuse(fail(name +
                         " in that folder is a link to another file, so nothing was written to it. Remove the link "
                         "or choose another folder."));
    if (S_ISDIR(st.st_mode))
      return refuse(fail(name + " in that folder is a folder, so nothing was written to it. Rename that folder or "
                                "choose another folder."));
    if (!S_ISREG(st.st_mode)) return refuse(fail(kNotAFile));
  } else if (errno != ENOENT) {
    return refuse(write_failure(name, errno));
  }
  if (ExportStepHook hook = g_export_hook.load()) hook(name);
  if (::rename(work.c_str(), path.c_str()) != 0) return refuse(write_failure(name, errno));
  // The new name is forced to the disk before the export says the file is
  // there, so a power cut cannot take it back (or leave the name empty).
  const UniqueFd held(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (const int err = held.get() < 0 ? errno : sync_folder_fd(held.get()); err != 0) return write_failure(name, err);
  return Status::Ok();
}

// Forces the finished work file's bytes to the disk and closes it: done
// before it is given its name, so that name never stands for an empty file.
Status finish_work_file(UniqueFd fd, const std::string& name) {
  const int synced = sync_file_fd(fd.get());
  const int closed = fd.close();
  if (synced != 0) return write_failure(name, synced);
  if (closed != 0) return write_failure(name, closed);
  return Status::Ok();
}

// Steps the query and writes its rows into the sink; answers the row count.
using RowsWriter = std::function<Result<uint64_t>(Statement&, CsvSink&)>;

// Runs `sql` and writes its rows into `folder`/`name` behind the header line.
// On failure the partial file is removed; the answer is the engine's or the
// system's text.
Result<ExportedFile> write_query_csv(Connection& conn, const std::filesystem::path& folder, const char* name,
                                     const std::vector<std::string>& header, std::string_view sql,
                                     const RowsWriter& write_rows, const std::filesystem::path& records) {
  auto stmt = conn.prepare(sql);
  if (!stmt.ok()) return stmt.failure();
  CsvSink sink;
  sink.name = name;
  auto work = open_export_work(folder, name, records);
  if (!work.ok()) return work.failure();
  sink.fd = std::move(work->fd);
  sink.buffer.reserve(kWriteChunk + 4096);
  for (size_t i = 0; i < header.size(); ++i) {
    if (i > 0) sink.buffer += ',';
    append_quoted(sink.buffer, header[i]);
  }
  Status s = sink.end_line();
  uint64_t rows = 0;
  if (s.ok()) {
    auto written = write_rows(*stmt, sink);
    if (written.ok())
      rows = *written;
    else
      s = written.failure();
  }
  if (s.ok()) s = write_all(sink.fd.get(), sink.buffer, sink.name);
  if (s.ok()) {
    s = finish_work_file(std::move(sink.fd), sink.name);
  } else {
    sink.fd.reset();
  }
  if (!s.ok()) {
    ::unlink(work->path.c_str());
    return s.failure();
  }
  if (Status placed = place_export_file(folder, work->path, name); !placed.ok()) return placed.failure();
  work->placed();
  return ExportedFile{name, rows};
}

// Rows written in the order the query gives them.
RowsWriter in_query_order(RowFormat format) {
  return [format = std::move(format)](Statement& stmt, CsvSink& sink) -> Result<uint64_t> {
    uint64_t rows = 0;
    for (;;) {
      auto more = stmt.step();
      if (!more.ok()) return more.failure();
      if (!*more) return rows;
      if (Status s = format(stmt, sink.buffer); !s.ok()) return s.failure();
      if (Status s = sink.end_line(); !s.ok()) return s.failure();
      ++rows;
    }
  };
}

Status transaction_row(Statement& r, std::string& out) {
  auto amount = integer_at(r, 3);
  auto balance = integer_at(r, 4);
  auto verified = integer_at(r, 9);
  if (!amount.ok() || !balance.ok() || !verified.ok()) return fail(kNotCents);
  for (int col : {0, 1, 2}) {
    append_cell(out, view_at(r, col));
    out += ',';
  }
  out += money_text(*amount);
  out += ',';
  out += money_text(*balance);
  for (int col : {5, 6, 7, 8}) {
    out += ',';
    append_cell(out, view_at(r, col));
  }
  out += ',';
  out += yes_no(*verified);
  for (int col : {10, 11}) {
    out += ',';
    append_cell(out, view_at(r, col));
  }
  return Status::Ok();
}

// "figures proved" is yes only for a statement whose every row was proven
// against the running balance it prints. A statement the person confirmed
// (its rows added up to one pair of balances, or were checked day by day
// against a balance printed once a day) is verified as well but keeps its
// review mark, so it says no, as coverage.txt's last line tells a no apart.
// A stored flag that is not a number still fails the export.
#define QUILL_PROVED_BY_ARITHMETIC \
  "CASE WHEN d.review IS NULL OR typeof(d.verified) <> 'integer' THEN d.verified ELSE 0 END"

// "counts in totals" tells the rows the ledger and the AI's answers add up
// (their statement proven or confirmed, and filed under a live account, whose
// currency they are in) from those they count in no total, with why: a
// spreadsheet that sums the column of amounts over every row would add rows
// nobody checked and currencies nobody named.
#define QUILL_COUNTS_IN_TOTALS                                             \
  "CASE WHEN d.verified IS NOT 1 THEN 'no: not checked or confirmed yet' " \
  "WHEN a.id IS NULL THEN 'no: no account' ELSE 'yes' END"

constexpr const char* kTransactionsCells =
    "SELECT t.occurred_on, t.description, t.direction, t.amount, t.balance_after, a.currency, a.label, "
    "d.path, d.doc_date, " QUILL_PROVED_BY_ARITHMETIC ", c.name, " QUILL_COUNTS_IN_TOTALS;
constexpr const char* kTransactionsFrom =
    " FROM transactions t JOIN documents d ON d.id = t.document_id "
    "LEFT JOIN accounts a ON a.id = d.account_id AND a.deleted_at IS NULL "
    "LEFT JOIN categories c ON c.id = t.category_id AND c.deleted_at IS NULL "
    "WHERE t.deleted_at IS NULL AND d.deleted_at IS NULL";
constexpr const char* kTransactionsOrder =
    " ORDER BY COALESCE(t.occurred_on, d.doc_date) DESC, d.doc_date DESC, t.position DESC";

// The export's own read: the cells, then the first and the last sort key
// (the middle one, the document's date, is cell 8).
constexpr const char* kTransactionsScanKeys = ", COALESCE(t.occurred_on, d.doc_date), t.position";
constexpr int kDateKey = 12;
constexpr int kStatementDateKey = 8;
constexpr int kPositionKey = 13;

// Every row of transactions.csv read and formatted, then sorted as the query
// of transactions_query() would give them, and written.
Result<uint64_t> transactions_newest_first(Statement& stmt, CsvSink& sink) {
  NewestFirstLines lines;
  std::string row;
  for (;;) {
    auto more = stmt.step();
    if (!more.ok()) return more.failure();
    if (!*more) break;
    lines.begin(stmt, {kDateKey, kStatementDateKey, kPositionKey});
    row.clear();
    if (Status s = transaction_row(stmt, row); !s.ok()) return s.failure();
    row += kCrLf;
    if (row.size() > UINT32_MAX) return fail("A transaction is too long to export.");
    lines.keep(row);
  }
  lines.sort();
  for (size_t i = 0; i < lines.size(); ++i) {
    sink.buffer.append(lines.line(i));
    if (sink.buffer.size() >= kWriteChunk) {
      if (Status s = write_all(sink.fd.get(), sink.buffer, sink.name); !s.ok()) return s.failure();
      sink.buffer.clear();
    }
  }
  return static_cast<uint64_t>(lines.size());
}

constexpr const char* kStatementsSql =
    "SELECT d.path, d.doc_date, a.label, a.currency, d.closing_balance, d.total_debits, "
    "d.total_credits, (SELECT count(*) FROM transactions t WHERE t.document_id = d.id AND "
    "t.deleted_at IS NULL), " QUILL_PROVED_BY_ARITHMETIC
    " FROM documents d LEFT JOIN accounts a ON a.id = d.account_id AND a.deleted_at IS NULL "
    "WHERE d.deleted_at IS NULL AND d.doc_type = 'bank_statement' "
    "ORDER BY d.doc_date IS NULL, d.doc_date DESC, d.path ASC";
#undef QUILL_PROVED_BY_ARITHMETIC

Status statement_row(Statement& r, std::string& out) {
  auto verified = integer_at(r, 8);
  if (!verified.ok()) return verified.failure();
  for (int col = 0; col < 7; ++col) {
    append_cell(out, view_at(r, col));
    out += ',';
  }
  out += std::to_string(r.column_int64(7));
  out += ',';
  out += yes_no(*verified);
  return Status::Ok();
}

// Every value read as text; a value that is not text-like is left empty.
RowsWriter text_rows(int columns) {
  return in_query_order([columns](Statement& r, std::string& out) {
    for (int col = 0; col < columns; ++col) {
      if (col > 0) out += ',';
      if (sqlite3_column_type(r.get(), col) != SQLITE_BLOB) append_cell(out, view_at(r, col));
    }
    return Status::Ok();
  });
}

// The dated live bank statements, each with its earliest live row date and
// its live account, in ascending date order.
Result<std::vector<CoveredStatement>> covered_statements(Connection& conn) {
  auto stmt = conn.prepare(
      "SELECT d.doc_date, (SELECT MIN(t.occurred_on) FROM transactions t WHERE t.document_id = d.id AND "
      "t.deleted_at IS NULL), a.label, a.currency FROM documents d LEFT JOIN accounts a ON a.id = d.account_id AND "
      "a.deleted_at IS NULL WHERE d.deleted_at IS NULL AND d.doc_type = 'bank_statement' AND d.doc_date IS NOT NULL "
      "ORDER BY d.doc_date ASC");
  if (!stmt.ok()) return stmt.failure();
  std::vector<CoveredStatement> statements;
  for (;;) {
    auto more = stmt->step();
    if (!more.ok()) return more.failure();
    if (!*more) break;
    CoveredStatement st{stmt->column_text(0), stmt->column_optional_text(1), {}};
    if (auto label = stmt->column_optional_text(2))
      st.account = *label + " (" + stmt->column_optional_text(3).value_or("") + ")";
    statements.push_back(std::move(st));
  }
  return statements;
}

int64_t count_or_zero(Connection& conn, std::string_view sql) {
  auto n = conn.query_int64(sql);
  return n.ok() ? *n : 0;
}

}  // namespace

std::optional<std::string> ArgRead<Choices>::read(const nlohmann::json& value, Choices& out) {
  bool* slots[] = {&out.transactions, &out.statements, &out.activity, &out.disclosures};
  static constexpr const char* kKeys[] = {"transactions", "statements", "activity", "disclosures"};
  Choices read_choices;
  bool* read_slots[] = {&read_choices.transactions, &read_choices.statements, &read_choices.activity,
                        &read_choices.disclosures};
  if (value.is_object()) {
    for (size_t i = 0; i < 4; ++i) {
      auto it = value.find(kKeys[i]);
      if (it == value.end()) continue;
      if (!it->is_boolean()) return invalid_type_reason(*it, "a boolean");
      *read_slots[i] = it->get<bool>();
    }
  } else if (value.is_array()) {
    if (value.size() > 4)
      return "invalid length " + std::to_string(value.size()) + ", expected struct Choices with 4 elements";
    for (size_t i = 0; i < value.size(); ++i) {
      if (!value[i].is_boolean()) return invalid_type_reason(value[i], "a boolean");
      *read_slots[i] = value[i].get<bool>();
    }
  } else {
    return invalid_type_reason(value, "struct Choices");
  }
  for (size_t i = 0; i < 4; ++i) *slots[i] = *read_slots[i];
  return std::nullopt;
}

void to_json(nlohmann::ordered_json& j, const ExportedFile& f) {
  j = nlohmann::ordered_json::object();
  j["name"] = f.name;
  j["rows"] = f.rows;
}

void to_json(nlohmann::ordered_json& j, const ExportCounts& c) {
  j = nlohmann::ordered_json::object();
  j["transactions"] = c.transactions;
  j["statements"] = c.statements;
  j["activity"] = c.activity;
  j["disclosures"] = c.disclosures;
}

std::string transactions_query() {
  return std::string(kTransactionsCells) + kTransactionsFrom + kTransactionsOrder;
}

std::string csv_quote(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

bool is_plain_number(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  bool digit = false, point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

bool needs_formula_guard(std::string_view text) {
  if (text.empty() || is_plain_number(text)) return false;
  const char first = text.front();
  return first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r';
}

std::string csv_cell(std::string_view text) {
  std::string out;
  append_cell(out, text);
  return out;
}

std::string yes_no(int64_t stored) {
  return stored != 0 ? "yes" : "no";
}

CsvText csv_table(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows) {
  CsvText out;
  auto line = [&](const std::vector<std::string>& cells, bool quote) {
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) out.text += ',';
      out.text += quote ? csv_quote(cells[i]) : cells[i];
    }
    out.text += kCrLf;
  };
  line(header, true);
  for (const auto& row : rows) line(row, false);
  out.rows = rows.size();
  return out;
}

Result<ExportedFile> write_csv_file(const std::filesystem::path& folder, const std::string& name, const CsvText& text,
                                    const std::filesystem::path& records) {
  auto work = open_export_work(folder, name, records);
  if (!work.ok()) return work.failure();
  BufferedOutput out(work->fd.release());
  Status s = out.write(
      std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.text.data()), text.text.size()));
  if (s.ok()) s = out.flush();
  if (!s.ok()) s = write_failure(name, out.error());
  if (s.ok()) s = finish_work_file(out.release(), name);
  if (!s.ok()) {
    ::unlink(work->path.c_str());
    return s.failure();
  }
  if (Status placed = place_export_file(folder, work->path, name); !placed.ok()) return placed.failure();
  work->placed();
  return ExportedFile{name, text.rows};
}

void TEST_set_export_step_hook(ExportStepHook hook) {
  g_export_hook.store(hook);
}

Result<ExportCounts> export_counts(Database& db) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  ExportCounts c;
  c.transactions = count_or_zero(conn,
                                 "SELECT count(*) FROM transactions t JOIN documents d ON d.id = t.document_id "
                                 "WHERE t.deleted_at IS NULL AND d.deleted_at IS NULL");
  c.statements =
      count_or_zero(conn, "SELECT count(*) FROM documents WHERE deleted_at IS NULL AND doc_type = 'bank_statement'");
  c.activity = count_or_zero(conn, "SELECT count(*) FROM action_log");
  c.disclosures = count_or_zero(conn, "SELECT count(*) FROM disclosures");
  return c;
}

Result<std::vector<ExportedFile>> export_data(Database& db, const std::string& folder, const Choices& choices,
                                              const std::filesystem::path& records) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  Connection& conn = guard->connection();
  if (folder.empty()) return fail("choose somewhere to put the files");
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return fail("that folder is not there any more");

  std::vector<ExportedFile> written;
  // A large sort stays in memory rather than in the engine's temporary files.
  (void)conn.exec("PRAGMA temp_store = MEMORY");
  struct TempStore {
    Connection& held;
    ~TempStore() { (void)held.exec("PRAGMA temp_store = DEFAULT"); }
  } temp_store{conn};
  // A failure names the files this export did write: each was put in place
  // whole, and the files after it were left as they were.
  auto stopped = [&](Failure why) -> Failure {
    if (written.empty()) return why;
    std::string names;
    for (size_t i = 0; i < written.size(); ++i) {
      if (i > 0) names += i + 1 == written.size() ? " and " : ", ";
      names += written[i].name;
    }
    return fail(why.message + " " + names + (written.size() == 1 ? " was" : " were") + " written before that.");
  };
  auto emit = [&](const char* name, const std::vector<std::string>& header, std::string_view sql,
                  const RowsWriter& rows) -> Status {
    auto file = write_query_csv(conn, folder, name, header, sql, rows, records);
    if (!file.ok()) return file.failure();
    written.push_back(std::move(*file));
    return Status::Ok();
  };
  if (choices.transactions) {
    if (Status s = emit("transactions.csv",
                        {"date", "description", "direction", "amount", "balance after", "currency", "account",
                         "statement", "statement date", "figures proved", "category", "counts in totals"},
                        std::string(kTransactionsCells) + kTransactionsScanKeys + kTransactionsFrom,
                        transactions_newest_first);
        !s.ok())
      return stopped(s.failure());
  }
  if (choices.statements) {
    if (Status s = emit("statements.csv",
                        {"statement", "date", "account", "currency", "closing balance", "total out", "total in",
                         "transactions", "figures proved"},
                        kStatementsSql, in_query_order(statement_row));
        !s.ok())
      return stopped(s.failure());
  }
  if (choices.activity) {
    if (Status s = emit("activity.csv", {"when", "action", "who", "document", "detail"},
                        "SELECT at, action, actor, target, detail FROM action_log ORDER BY at DESC", text_rows(5));
        !s.ok())
      return stopped(s.failure());
  }
  if (choices.disclosures) {
    if (Status s = emit("disclosures.csv",
                        {"when", "ai", "program", "outcome", "how much it could see", "summary", "what was asked for"},
                        "SELECT x.at, c.name, p.name, x.outcome, x.tier, x.summary, x.scope "
                        "FROM disclosures x LEFT JOIN ai_clients c ON c.id = x.client_id "
                        "LEFT JOIN ai_programs p ON p.id = x.program_id ORDER BY x.at DESC",
                        text_rows(7));
        !s.ok())
      return stopped(s.failure());
  }
  if (written.empty()) return fail("nothing was ticked, so there was nothing to write");
  if (choices.transactions || choices.statements) {
    auto statements = covered_statements(conn);
    if (!statements.ok()) return stopped(statements.failure());
    auto note = write_csv_file(folder, "coverage.txt", CsvText{coverage_text_by_account(*statements), 0}, records);
    if (!note.ok()) return stopped(note.failure());
    written.push_back(std::move(*note));
  }
  return written;
}

}  // namespace quill
