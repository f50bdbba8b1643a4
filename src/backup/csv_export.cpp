// CSV export; see csv_export.h.
#include "backup/csv_export.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <unordered_map>

#include "app/clock.h"
#include "app/time_text.h"
#include "backup/format.h"
#include "backup/work_files.h"
#include "backup/write_failure.h"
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
  const bool formula =
      !text.empty() && (text.front() == '=' || text.front() == '+' || text.front() == '-' || text.front() == '@');
  append_quoted(out, text, formula ? '\'' : '\0');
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
  int fd = -1;
  std::string name;  // the file's name in the chosen folder, for a failure's sentence
  std::string buffer;

  Status end_line() {
    buffer += kCrLf;
    if (buffer.size() < kWriteChunk) return Status::Ok();
    Status s = write_all(fd, buffer, name);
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
    return fail(name + " could not be written (" + s.error() + "). Export again.");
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
  sink.fd = work->fd.release();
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
  if (s.ok()) s = write_all(sink.fd, sink.buffer, sink.name);
  if (::close(sink.fd) != 0 && s.ok()) s = write_failure(sink.name, errno);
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

std::optional<int64_t> read_number(std::string_view text, size_t at, size_t len) {
  if (text.size() < at + len) return std::nullopt;
  int64_t v = 0;
  const char* first = text.data() + at;
  const char* last = first + len;
  auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last) return std::nullopt;
  return v;
}

std::string month_text(int64_t index) {
  // Floor division, so the month before January of year 0 stays a real month.
  int64_t year = index / 12;
  if (index % 12 < 0) --year;
  const int64_t month = index - 12 * year + 1;
  char out[64];
  std::snprintf(out, sizeof out, "%04lld-%02lld", static_cast<long long>(year), static_cast<long long>(month));
  return out;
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
  out += ',';
  append_cell(out, view_at(r, 10));
  return Status::Ok();
}

constexpr const char* kTransactionsCells =
    "SELECT t.occurred_on, t.description, t.direction, t.amount, t.balance_after, a.currency, a.label, "
    "d.path, d.doc_date, d.verified, c.name";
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
constexpr int kDateKey = 11;
constexpr int kStatementDateKey = 8;
constexpr int kPositionKey = 12;

// One sort key as the engine orders values: NULL, then numbers (compared by
// value), then text and then blobs (both byte by byte, the shorter first on a
// common prefix).
struct SortKey {
  enum Kind : uint8_t { kNull, kNumber, kText, kBlob };
  Kind kind = kNull;
  bool real = false;
  int64_t integer = 0;
  double number = 0;
  std::string bytes;
};

SortKey read_key(Statement& r, int col) {
  SortKey key;
  const auto take = [&](const void* data) {
    const int n = sqlite3_column_bytes(r.get(), col);
    if (n > 0) key.bytes.assign(static_cast<const char*>(data), static_cast<size_t>(n));
  };
  switch (sqlite3_column_type(r.get(), col)) {
    case SQLITE_INTEGER:
      key.kind = SortKey::kNumber;
      key.integer = r.column_int64(col);
      break;
    case SQLITE_FLOAT:
      key.kind = SortKey::kNumber;
      key.real = true;
      key.number = sqlite3_column_double(r.get(), col);
      break;
    case SQLITE_TEXT:
      key.kind = SortKey::kText;
      take(sqlite3_column_text(r.get(), col));
      break;
    case SQLITE_BLOB:
      key.kind = SortKey::kBlob;
      take(sqlite3_column_blob(r.get(), col));
      break;
    default:
      break;
  }
  return key;
}

int compare_keys(const SortKey& a, const SortKey& b) {
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  if (a.kind == SortKey::kNull) return 0;
  if (a.kind == SortKey::kNumber) {
    if (!a.real && !b.real) return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
    const double x = a.real ? a.number : static_cast<double>(a.integer);
    const double y = b.real ? b.number : static_cast<double>(b.integer);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  // Byte order, as the engine's BINARY collation compares text.
  const int c = a.bytes.compare(b.bytes);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The distinct values one key takes, each given its rank in the engine's
// order once all are known. A ledger holds few distinct dates and positions,
// so the rows are then sorted by small numbers rather than by their values.
class KeyRanks {
 public:
  // The value's slot; equal values share one.
  uint32_t slot(SortKey key) {
    std::string id(1, static_cast<char>(key.kind));
    if (key.kind == SortKey::kNumber) {
      char number[9] = {key.real ? 'r' : 'i'};
      if (key.real)
        std::memcpy(number + 1, &key.number, 8);
      else
        std::memcpy(number + 1, &key.integer, 8);
      id.append(number, sizeof number);
    } else {
      id += key.bytes;
    }
    // Neighbouring rows mostly share a value: the same document, the same day.
    if (!values_.empty() && id == last_id_) return last_slot_;
    auto [it, added] = slots_.try_emplace(id, static_cast<uint32_t>(values_.size()));
    if (added) values_.push_back(std::move(key));
    last_id_ = std::move(id);
    last_slot_ = it->second;
    return last_slot_;
  }

  // Rank of every slot, values that compare equal ranking alike.
  std::vector<uint32_t> ranks() const {
    std::vector<uint32_t> order(values_.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return compare_keys(values_[a], values_[b]) < 0; });
    std::vector<uint32_t> rank(values_.size());
    uint32_t r = 0;
    for (size_t i = 0; i < order.size(); ++i) {
      if (i > 0 && compare_keys(values_[order[i - 1]], values_[order[i]]) != 0) ++r;
      rank[order[i]] = r;
    }
    return rank;
  }

 private:
  std::unordered_map<std::string, uint32_t> slots_;
  std::vector<SortKey> values_;
  std::string last_id_;
  uint32_t last_slot_ = 0;
};

// A read row: its keys' slots (ranks once sorted) and where its finished line
// is kept. Lines are stored in scan order, so the place also breaks ties. The
// record is kept small: every page of fresh memory costs the export time.
struct SortedLine {
  uint32_t key[3] = {};
  uint32_t size = 0;
  uint64_t at = 0;  // block number * kLineBlock + offset in the block
};

constexpr size_t kLineBlock = 8u << 20;

// Every row of transactions.csv read and formatted, then sorted here and
// written. The finished lines are kept in large blocks that never move; a line
// longer than a block gets a block of its own.
Result<uint64_t> transactions_newest_first(Statement& stmt, CsvSink& sink) {
  std::vector<std::unique_ptr<char[]>> blocks;
  size_t block_used = kLineBlock;
  size_t block_size = kLineBlock;
  std::vector<SortedLine> lines;
  KeyRanks ranks[3];
  std::string row;
  for (;;) {
    auto more = stmt.step();
    if (!more.ok()) return more.failure();
    if (!*more) break;
    SortedLine line;
    // Keys first: a column's type is read before anything converts it.
    const int key_columns[3] = {kDateKey, kStatementDateKey, kPositionKey};
    for (size_t k = 0; k < 3; ++k) line.key[k] = ranks[k].slot(read_key(stmt, key_columns[k]));
    row.clear();
    if (Status s = transaction_row(stmt, row); !s.ok()) return s.failure();
    row += kCrLf;
    if (row.size() > UINT32_MAX) return fail("A transaction is too long to export.");
    if (block_size - block_used < row.size()) {
      block_size = std::max(kLineBlock, row.size());
      blocks.push_back(std::make_unique_for_overwrite<char[]>(block_size));
      block_used = 0;
    }
    std::memcpy(blocks.back().get() + block_used, row.data(), row.size());
    line.size = static_cast<uint32_t>(row.size());
    line.at = (blocks.size() - 1) * kLineBlock + block_used;
    block_used += row.size();
    lines.push_back(line);
  }
  std::vector<uint32_t> rank[3];
  for (size_t k = 0; k < 3; ++k) rank[k] = ranks[k].ranks();
  for (SortedLine& line : lines)
    for (size_t k = 0; k < 3; ++k) line.key[k] = rank[k][line.key[k]];
  // Newest first on every key; the scan order breaks what the keys leave tied.
  std::sort(lines.begin(), lines.end(), [](const SortedLine& a, const SortedLine& b) {
    if (a.key[0] != b.key[0]) return a.key[0] > b.key[0];
    if (a.key[1] != b.key[1]) return a.key[1] > b.key[1];
    if (a.key[2] != b.key[2]) return a.key[2] > b.key[2];
    return a.at < b.at;
  });
  for (const SortedLine& line : lines) {
    sink.buffer.append(blocks[line.at / kLineBlock].get() + line.at % kLineBlock, line.size);
    if (sink.buffer.size() >= kWriteChunk) {
      if (Status s = write_all(sink.fd, sink.buffer, sink.name); !s.ok()) return s.failure();
      sink.buffer.clear();
    }
  }
  return static_cast<uint64_t>(lines.size());
}

constexpr const char* kStatementsSql =
    "SELECT d.path, d.doc_date, a.label, a.currency, d.closing_balance, d.total_debits, "
    "d.total_credits, (SELECT count(*) FROM transactions t WHERE t.document_id = d.id AND "
    "t.deleted_at IS NULL), d.verified "
    "FROM documents d LEFT JOIN accounts a ON a.id = d.account_id AND a.deleted_at IS NULL "
    "WHERE d.deleted_at IS NULL AND d.doc_type = 'bank_statement' "
    "ORDER BY d.doc_date IS NULL, d.doc_date DESC, d.path ASC";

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

std::string csv_cell(std::string_view text) {
  std::string out;
  append_cell(out, text);
  return out;
}

std::string yes_no(int64_t stored) {
  return stored != 0 ? "yes" : "no";
}

std::optional<int64_t> month_index(std::string_view text) {
  auto year = read_number(text, 0, 4);
  auto month = read_number(text, 5, 2);
  if (!year || !month) return std::nullopt;
  return *year * 12 + *month - 1;
}

namespace {

// One account's paragraph of the coverage note, over its statements in
// ascending date order.
std::string read_from_line(std::string_view lead, size_t count, const std::string& first, const std::string& last) {
  return std::string(lead) + std::to_string(count) + " statements, dated " + first + " to " + last + ".\n\n";
}

// `lead` opens its first line: "Read from " for the only account, the
// account's name for each of several.
std::string coverage_block(const std::vector<const CoveredStatement*>& statements, std::string_view lead) {
  const std::string& first = statements.front()->date;
  const std::string& last = statements.back()->date;
  std::string out = read_from_line(lead, statements.size(), first, last);

  // A statement covers its own date's month and, back to its earliest row,
  // the months its period spans; a misread row decades back spreads nothing.
  constexpr int64_t kLongestPeriod = 36;
  std::set<std::string> covered;
  // The month before the first statement's, unless rows reach further back.
  std::optional<int64_t> start;
  const std::string* start_statement = &first;
  if (auto y = read_number(first, 0, 4), m = read_number(first, 5, 2); y && m) start = *y * 12 + *m - 2;
  for (const CoveredStatement* st : statements) {
    covered.insert(st->date.substr(0, 7));
    if (!st->first_row) continue;
    const auto from = month_index(*st->first_row);
    const auto to = month_index(st->date);
    if (!from || !to || *from > *to || *to - *from > kLongestPeriod) continue;
    for (int64_t i = *from; i < *to; ++i) covered.insert(month_text(i));
    if (start && *from < *start) {
      start = *from;
      start_statement = &st->date;
    }
  }
  std::vector<std::string> missing;
  auto from = month_index(first);
  auto to = month_index(last);
  if (from && to) {
    for (int64_t i = *from; i <= *to; ++i) {
      std::string m = month_text(i);
      if (covered.count(m) == 0) missing.push_back(std::move(m));
    }
  }
  if (missing.empty()) {
    out += "Every month in that range has a statement.\n";
  } else {
    out += std::to_string(missing.size()) + " month" + (missing.size() == 1 ? "" : "s") +
           " in that range have no statement at all, so nothing from them is in these files:\n";
    for (const auto& m : missing) out += "  " + m + "\n";
  }
  out +=
      "\nA statement runs on its own cycle rather than the calendar, so only the two ends are partial and every "
      "month between them is whole:\n";
  if (start) {
    out +=
        "  " + month_text(*start) + " has only its last few days, carried on the " + *start_statement + " statement.\n";
  }
  auto year = read_number(last, 0, 4);
  auto month = read_number(last, 5, 2);
  auto day = read_number(last, 8, 2);
  const bool whole_month = year && month && day && *month >= 1 && *month <= 12 &&
                           *day >= days_in_month(*year, static_cast<unsigned>(*month));
  if (!whole_month) out += "  " + last.substr(0, 7) + " is covered only to " + last + ".\n";
  return out;
}

}  // namespace

std::string coverage_text(const std::vector<std::string>& dates) {
  std::vector<CoveredStatement> statements;
  statements.reserve(dates.size());
  for (const auto& d : dates) statements.push_back({d, std::nullopt, {}});
  return coverage_text_by_account(statements);
}

std::string coverage_text_by_account(const std::vector<CoveredStatement>& statements) {
  if (statements.empty()) return "These files hold no bank statements, so there is nothing to cover.\n";
  // Accounts by name, statements filed under none last; each keeps date order.
  std::map<std::pair<bool, std::string>, std::vector<const CoveredStatement*>> accounts;
  for (const auto& st : statements) accounts[{st.account.empty(), st.account}].push_back(&st);
  std::string out = "What these figures cover\n\n";
  if (accounts.size() == 1) {
    out += coverage_block(accounts.begin()->second, "Read from ");
  } else {
    // Every account's statements run on their own cycle, so each says what it
    // covers after the line over them all.
    out += read_from_line("Read from ", statements.size(), statements.front().date, statements.back().date);
    bool first_block = true;
    for (const auto& [key, list] : accounts) {
      if (!first_block) out += "\n";
      first_block = false;
      out += coverage_block(list, (key.first ? std::string("Not filed under an account") : key.second) + ": ");
    }
  }
  out +=
      "\nA row marked \"no\" under \"figures proved\" was read but not confirmed by arithmetic. Treat it as the "
      "page's claim rather than as a checked figure.\n";
  return out;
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
  if (s.ok() && ::close(out.release()) != 0) s = write_failure(name, errno);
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
                         "statement", "statement date", "figures proved", "category"},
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
