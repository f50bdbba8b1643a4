// CSV export; see csv_export.h.
#include "backup/csv_export.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <system_error>

#include "backup/format.h"
#include "documents/records.h"

namespace quill {
namespace {

constexpr const char* kCrLf = "\r\n";

// A cell that cannot be read as it must be: reported like the engine's texts.
constexpr const char* kNotCents = "a stored amount is not a whole number of cents";

std::string text_at(const Statement& row, int col) {
  return row.column_is_null(col) ? std::string() : row.column_text(col);
}

Result<int64_t> integer_at(Statement& row, int col) {
  if (sqlite3_column_type(row.get(), col) != SQLITE_INTEGER) return fail(kNotCents);
  return row.column_int64(col);
}

// Runs `sql` and turns each row into cells with `cells`; the engine's text on failure.
Result<std::vector<std::vector<std::string>>> query_rows(
    Connection& conn, std::string_view sql, const std::function<Result<std::vector<std::string>>(Statement&)>& cells) {
  auto stmt = conn.prepare(sql);
  if (!stmt.ok()) return stmt.failure();
  std::vector<std::vector<std::string>> rows;
  for (;;) {
    auto more = stmt->step();
    if (!more.ok()) return more.failure();
    if (!*more) break;
    auto row = cells(*stmt);
    if (!row.ok()) return row.failure();
    rows.push_back(std::move(*row));
  }
  return rows;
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

int64_t days_in_month(int64_t year, int64_t month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28;
    default:
      return 31;
  }
}

Result<std::vector<std::vector<std::string>>> transaction_rows(Connection& conn) {
  return query_rows(conn,
                    "SELECT t.occurred_on, t.description, t.direction, t.amount, t.balance_after, a.currency, a.label, "
                    "d.path, d.doc_date, d.verified, c.name "
                    "FROM transactions t JOIN documents d ON d.id = t.document_id "
                    "LEFT JOIN accounts a ON a.id = d.account_id AND a.deleted_at IS NULL "
                    "LEFT JOIN categories c ON c.id = t.category_id AND c.deleted_at IS NULL "
                    "WHERE t.deleted_at IS NULL AND d.deleted_at IS NULL "
                    "ORDER BY COALESCE(t.occurred_on, d.doc_date) DESC, d.doc_date DESC, t.position DESC",
                    [](Statement& r) -> Result<std::vector<std::string>> {
                      auto amount = integer_at(r, 3);
                      auto balance = integer_at(r, 4);
                      auto verified = integer_at(r, 9);
                      if (!amount.ok() || !balance.ok() || !verified.ok()) return fail(kNotCents);
                      return std::vector<std::string>{
                          csv_cell(text_at(r, 0)), csv_cell(text_at(r, 1)), csv_cell(text_at(r, 2)),
                          money_text(*amount),     money_text(*balance),    csv_cell(text_at(r, 5)),
                          csv_cell(text_at(r, 6)), csv_cell(text_at(r, 7)), csv_cell(text_at(r, 8)),
                          yes_no(*verified),       csv_cell(text_at(r, 10))};
                    });
}

Result<std::vector<std::vector<std::string>>> statement_rows(Connection& conn) {
  return query_rows(conn,
                    "SELECT d.path, d.doc_date, a.label, a.currency, d.closing_balance, d.total_debits, "
                    "d.total_credits, (SELECT count(*) FROM transactions t WHERE t.document_id = d.id AND "
                    "t.deleted_at IS NULL), d.verified "
                    "FROM documents d LEFT JOIN accounts a ON a.id = d.account_id AND a.deleted_at IS NULL "
                    "WHERE d.deleted_at IS NULL AND d.doc_type = 'bank_statement' "
                    "ORDER BY d.doc_date IS NULL, d.doc_date DESC, d.path ASC",
                    [](Statement& r) -> Result<std::vector<std::string>> {
                      auto verified = integer_at(r, 8);
                      if (!verified.ok()) return verified.failure();
                      std::vector<std::string> cells;
                      for (int col = 0; col < 7; ++col) cells.push_back(csv_cell(text_at(r, col)));
                      cells.push_back(std::to_string(r.column_int64(7)));
                      cells.push_back(yes_no(*verified));
                      return cells;
                    });
}

// Every value read as text; a value that is not text-like is left empty.
Result<std::vector<std::vector<std::string>>> text_rows(Connection& conn, std::string_view sql, int columns) {
  return query_rows(conn, sql, [columns](Statement& r) -> Result<std::vector<std::string>> {
    std::vector<std::string> cells;
    for (int col = 0; col < columns; ++col) {
      const int type = sqlite3_column_type(r.get(), col);
      cells.push_back(type == SQLITE_BLOB ? std::string() : csv_cell(text_at(r, col)));
    }
    return cells;
  });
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
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csv_cell(std::string_view text) {
  if (text.empty()) return std::string();
  const char first = text.front();
  if (first == '=' || first == '+' || first == '-' || first == '@') return csv_quote("'" + std::string(text));
  return csv_quote(text);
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
  const bool whole_month = year && month && day && *month >= 1 && *month <= 12 && *day >= days_in_month(*year, *month);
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
  auto emit = [&](const char* name, const std::vector<std::string>& header,
                  Result<std::vector<std::vector<std::string>>> rows) -> Status {
    if (!rows.ok()) return rows.failure();
    auto file = write_csv_file(folder, name, csv_table(header, *rows));
    if (!file.ok()) return file.failure();
    written.push_back(std::move(*file));
    return Status::Ok();
  };
  if (choices.transactions) {
    if (Status s = emit("transactions.csv",
                        {"date", "description", "direction", "amount", "balance after", "currency", "account",
                         "statement", "statement date", "figures proved", "category"},
                        transaction_rows(conn));
        !s.ok())
      return s.failure();
  }
  if (choices.statements) {
    if (Status s = emit("statements.csv",
                        {"statement", "date", "account", "currency", "closing balance", "total out", "total in",
                         "transactions", "figures proved"},
                        statement_rows(conn));
        !s.ok())
      return s.failure();
  }
  if (choices.activity) {
    if (Status s =
            emit("activity.csv", {"when", "action", "who", "document", "detail"},
                 text_rows(conn, "SELECT at, action, actor, target, detail FROM action_log ORDER BY at DESC", 5));
        !s.ok())
      return s.failure();
  }
  if (choices.disclosures) {
    if (Status s = emit("disclosures.csv",
                        {"when", "ai", "program", "outcome", "how much it could see", "summary", "what was asked for"},
                        text_rows(conn,
                                  "SELECT x.at, c.name, p.name, x.outcome, x.tier, x.summary, x.scope "
                                  "FROM disclosures x LEFT JOIN ai_clients c ON c.id = x.client_id "
                                  "LEFT JOIN ai_programs p ON p.id = x.program_id ORDER BY x.at DESC",
                                  7));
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
