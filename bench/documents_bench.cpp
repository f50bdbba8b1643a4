// The documents area against library size: filing one statement (its cost
// must not grow with the number of rows already stored), the documents list
// with 2,000 statements, search over 100,000 transactions (target: at most
// 150 ms warm on one core) and the money context over 100,000 rows.
//
// Every benchmark works in a throw-away folder: HOME and the XDG folders point
// into it, so the library root made by search is never the person's own.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/app.h"
#include "db/database.h"
#include "db/open.h"
#include "documents/money_context.h"
#include "documents/search.h"
#include "documents/twins.h"
#include "documents/write.h"
#include "platform/headless_platform.h"
#include "root/area_hooks.h"

namespace {

using quill::Connection;
using quill::SqlValue;

constexpr int kRowsPerStatement = 100;

const char* const kWords[] = {"Coffee", "Salary", "Rent",   "Grocer", "Transfer", "Card",   "Payment",
                              "Fuel",   "Train",  "Cinema", "Books",  "Pharmacy", "Bakery", "Market"};

struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    dir = std::filesystem::temp_directory_path() / ("quillomere-docs-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "home" / "Documents");
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

// A database with `rows` transactions in statements of 100 rows, each filed
// under one of three accounts, verified, dated month by month.
Connection seeded(int64_t rows, const std::string& name) {
  auto conn = quill::open_and_migrate_at(scratch().dir / name, nullptr, quill::build_area_hooks().tidy);
  if (!conn.ok()) std::abort();
  Connection c = std::move(*conn);
  (void)c.exec("BEGIN");
  for (const char* acc : {"a1", "a2", "a3"})
    (void)c.execute(
        "INSERT INTO accounts (id, label, currency, created_at, updated_at) VALUES (?1, ?1, 'EUR', 'x', 'x')",
        {std::string(acc)});
  auto doc = c.prepare(
      "INSERT INTO documents (id, path, doc_type, doc_date, account_id, closing_balance, verified, created_at, "
      "updated_at) VALUES (?1, ?2, 'bank_statement', ?3, ?4, '10.00', 1, ?5, ?5)");
  auto row = c.prepare(
      "INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, occurred_on, "
      "description, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'x', 'x')");
  const int64_t statements = (rows + kRowsPerStatement - 1) / kRowsPerStatement;
  int64_t written = 0;
  for (int64_t s = 0; s < statements; ++s) {
    const std::string id = "d" + std::to_string(s);
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-28", static_cast<int>(2000 + s / 12 % 100),
                  static_cast<int>(s % 12 + 1));
    doc->reset();
    (void)doc->bind_all({id, "statements/" + id + ".pdf", std::string(date), "a" + std::to_string(s % 3 + 1),
                         "2026-01-01T00:00:" + std::to_string(s)});
    (void)doc->run();
    for (int64_t p = 0; p < kRowsPerStatement && written < rows; ++p, ++written) {
      row->reset();
      (void)row->bind_all({id + "-" + std::to_string(p), id, p, 100 + p, std::string(p % 3 ? "out" : "in"), p * 7,
                           std::string(date),
                           std::string(kWords[written % 14]) + " " + kWords[(written / 14) % 14] + " " +
                               std::to_string(written % 997)});
      (void)row->run();
    }
  }
  (void)c.exec("COMMIT");
  return c;
}

quill::StatementReading hundred_rows() {
  quill::StatementReading r;
  int64_t balance = 0;
  for (int i = 0; i < kRowsPerStatement; ++i) {
    const int64_t amount = 100 + i;
    const bool in = i % 2 == 0;
    balance += in ? amount : -amount;
    r.rows.push_back(
        {"2024-03-01", "Row " + std::to_string(i), amount, balance, in ? quill::Direction::In : quill::Direction::Out});
    (in ? r.total_credits : r.total_debits) += amount;
  }
  r.closing_balance = balance;
  r.doc_date = "2024-03-31";
  return r;
}

void BM_FileStatementAgainstLibrarySize(benchmark::State& state) {
  Connection c = seeded(state.range(0), "file-" + std::to_string(state.range(0)));
  const auto reading = hundred_rows();
  const std::string text = "Account number 1234 5678\nClosing balance\n";
  for (auto _ : state) {
    auto filed = quill::store_statement(c, quill::build_area_hooks().neighbours, "bench/new.pdf", text, reading, false);
    if (!filed.ok()) state.SkipWithError(filed.error().c_str());
  }
}
BENCHMARK(BM_FileStatementAgainstLibrarySize)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_DocumentsList2000Statements(benchmark::State& state) {
  // 2,000 statements of 100 rows, three accounts, one date a month over a
  // hundred years: 800 later statements share an earlier one's account and
  // date, so their rows are read and compared.
  quill::Database db(std::optional<Connection>(seeded(2'000 * kRowsPerStatement, "list")));
  for (auto _ : state) {
    auto list = quill::documents_list(db);
    if (!list.ok()) state.SkipWithError(list.error().c_str());
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_DocumentsList2000Statements)->Unit(benchmark::kMillisecond);

void BM_DocumentsSearch100k(benchmark::State& state) {
  quill::App app(std::make_unique<quill::HeadlessPlatform>(), {"bench"});
  quill::manage_area_hooks(app);
  auto& db = app.manage<quill::Database>(std::optional<Connection>(seeded(100'000, "search")));
  const std::optional<std::string> query = std::string("grocer");
  for (auto _ : state) {
    auto found = quill::documents_search(app, db, query);
    if (!found.ok()) state.SkipWithError(found.error().c_str());
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_DocumentsSearch100k)->Unit(benchmark::kMillisecond);

void BM_MoneyContext100k(benchmark::State& state) {
  quill::Database db(std::optional<Connection>(seeded(100'000, "money")));
  for (auto _ : state) {
    auto ctx = quill::money_context(db);
    if (!ctx.ok()) state.SkipWithError(ctx.error().c_str());
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_MoneyContext100k)->Unit(benchmark::kMillisecond);

}  // namespace
