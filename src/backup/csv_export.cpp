// CSV export; see csv_export.h.
#include "backup/csv_export.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <system_error>

#include "app/time_text.h"
#include "backup/format.h"
#include "documents/records.h"

namespace quill {
namespace {

constexpr const char* kCrLf = "\r\n";

// A cell that cannot be read as it must be: reported like the engine's texts.
constexpr const char* kNotCents = "a stored amount is not a whole number of cents";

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

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Status::Ok();
}

// Runs `sql` and streams its rows into `folder`/`name` behind the header
// line, so memory stays bounded by one chunk whatever the row count. On
// failure the partial file is removed; the answer is the engine's or the
// system's text.
Result<ExportedFile> write_query_csv(Connection& conn, const std::filesystem::path& folder, const char* name,
                                     const std::vector<std::string>& header, std::string_view sql,
                                     const RowFormat& format) {
  auto stmt = conn.prepare(sql);
  if (!stmt.ok()) return stmt.failure();
  const std::filesystem::path path = folder / name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(std::strerror(errno));
  std::string buffer;
  buffer.reserve(kWriteChunk + 4096);
  for (size_t i = 0; i < header.size(); ++i) {
    if (i > 0) buffer += ',';
    append_quoted(buffer, header[i]);
  }
  buffer += kCrLf;
  uint64_t rows = 0;
  Status s;
  for (;;) {
    auto more = stmt->step();
    if (!more.ok()) {
      s = more.failure();
      break;
    }
    if (!*more) break;
    s = format(*stmt, buffer);
    if (!s.ok()) break;
    buffer += kCrLf;
    ++rows;
    if (buffer.size() >= kWriteChunk) {
      s = write_all(fd, buffer);
      if (!s.ok()) break;
      buffer.clear();
    }
  }
  if (s.ok()) s = write_all(fd, buffer);
  if (::close(fd) != 0 && s.ok()) s = fail(std::strerror(errno));
  if (!s.ok()) {
    ::unlink(path.c_str());
    return s.failure();
  }
  return ExportedFile{name, rows};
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
RowFormat text_row(int columns) {
  return [columns](Statement& r, std::string& out) {
    for (int col = 0; col < columns; ++col) {
      if (col > 0) out += ',';
      if (sqlite3_column_type(r.get(), col) != SQLITE_BLOB) append_cell(out, view_at(r, col));
    }
    return Status::Ok();
  };
}

Result<std::vector<std::string>> statement_dates(Connection& conn) {
  auto stmt = conn.prepare(
      "SELECT doc_date FROM documents WHERE deleted_at IS NULL AND doc_type = 'bank_statement' AND doc_date IS NOT "
      "NULL ORDER BY doc_date ASC");
  if (!stmt.ok()) return stmt.failure();
  std::vector<std::string> dates;
  for (;;) {
    auto more = stmt->step();
    if (!more.ok()) return more.failure();
    if (!*more) break;
    dates.push_back(stmt->column_text(0));
  }
  return dates;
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

std::string coverage_text(const std::vector<std::string>& dates) {
  if (dates.empty()) return "These files hold no bank statements, so there is nothing to cover.\n";
  const std::string& first = dates.front();
  const std::string& last = dates.back();
  std::string out = "What these figures cover\n\n";
  out += "Read from " + std::to_string(dates.size()) + " statements, dated " + first + " to " + last + ".\n\n";

  std::set<std::string> covered;
  for (const auto& d : dates) covered.insert(d.substr(0, 7));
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
  auto first_year = read_number(first, 0, 4);
  auto first_month = read_number(first, 5, 2);
  if (first_year && first_month) {
    out += "  " + month_text(*first_year * 12 + *first_month - 2) + " has only its last few days, carried on the " +
           first + " statement.\n";
  }
  auto year = read_number(last, 0, 4);
  auto month = read_number(last, 5, 2);
  auto day = read_number(last, 8, 2);
  const bool whole_month = year && month && day && *month >= 1 && *month <= 12 &&
                           *day >= days_in_month(*year, static_cast<unsigned>(*month));
  if (!whole_month) out += "  " + last.substr(0, 7) + " is covered only to " + last + ".\n";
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

Result<ExportedFile> write_csv_file(const std::filesystem::path& folder, const std::string& name, const CsvText& text) {
  const std::filesystem::path path = folder / name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(std::strerror(errno));
  BufferedOutput out(fd);
  Status s = out.write(
      std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.text.data()), text.text.size()));
  if (s.ok()) s = out.flush();
  if (!s.ok()) return s.failure();
  if (::close(out.release()) != 0) return fail(std::strerror(errno));
  return ExportedFile{name, text.rows};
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

Result<std::vector<ExportedFile>> export_data(Database& db, const std::string& folder, const Choices& choices) {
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
  auto emit = [&](const char* name, const std::vector<std::string>& header, std::string_view sql,
                  const RowFormat& format) -> Status {
    auto file = write_query_csv(conn, folder, name, header, sql, format);
    if (!file.ok()) return file.failure();
    written.push_back(std::move(*file));
    return Status::Ok();
  };
  if (choices.transactions) {
    if (Status s = emit("transactions.csv",
                        {"date", "description", "direction", "amount", "balance after", "currency", "account",
                         "statement", "statement date", "figures proved", "category"},
                        kTransactionsQuery, transaction_row);
        !s.ok())
      return s.failure();
  }
  if (choices.statements) {
    if (Status s = emit("statements.csv",
                        {"statement", "date", "account", "currency", "closing balance", "total out", "total in",
                         "transactions", "figures proved"},
                        kStatementsSql, statement_row);
        !s.ok())
      return s.failure();
  }
  if (choices.activity) {
    if (Status s = emit("activity.csv", {"when", "action", "who", "document", "detail"},
                        "SELECT at, action, actor, target, detail FROM action_log ORDER BY at DESC", text_row(5));
        !s.ok())
      return s.failure();
  }
  if (choices.disclosures) {
    if (Status s = emit("disclosures.csv",
                        {"when", "ai", "program", "outcome", "how much it could see", "summary", "what was asked for"},
                        "SELECT x.at, c.name, p.name, x.outcome, x.tier, x.summary, x.scope "
                        "FROM disclosures x LEFT JOIN ai_clients c ON c.id = x.client_id "
                        "LEFT JOIN ai_programs p ON p.id = x.program_id ORDER BY x.at DESC",
                        text_row(7));
        !s.ok())
      return s.failure();
  }
  if (written.empty()) return fail("nothing was ticked, so there was nothing to write");
  if (choices.transactions || choices.statements) {
    auto dates = statement_dates(conn);
    if (!dates.ok()) return dates.failure();
    auto note = write_csv_file(folder, "coverage.txt", CsvText{coverage_text(*dates), 0});
    if (!note.ok()) return note.failure();
    written.push_back(std::move(*note));
  }
  return written;
}

}  // namespace quill
