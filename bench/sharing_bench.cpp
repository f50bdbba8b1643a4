// The fact answers over a large ledger: 100,000 verified transactions in two
// accounts, statements of 100 rows a week apart. Target: each producer at most
// 200 ms. The transactions answers run with a window that keeps one month of
// account's rows (under the 500-row limit) so they build their whole text; the oversized
// request (every row) is timed apart: it is refused after reading the money
// rows and grouping them, before any text or name lookup.
//
// Every benchmark works in a throw-away folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/app.h"
#include "base/clock.h"
#include "base/time_text.h"
#include "db/database.h"
#include "db/open.h"
#include "documents/money_context.h"
#include "platform/headless_platform.h"
#include "root/area_hooks.h"
#include "sharing/facts_spending.h"
#include "sharing/facts_summaries.h"
#include "sharing/facts_transactions.h"

namespace {

using quill::Connection;

constexpr int64_t kTransactions = 100'000;
constexpr int64_t kRowsPerStatement = 100;

struct Ledger {
  std::filesystem::path dir;
  quill::App app{std::make_unique<quill::HeadlessPlatform>(), {"bench"}};
  quill::Database* db = nullptr;

  Ledger() {
    dir = std::filesystem::temp_directory_path() / ("quillomere-sharing-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto opened = quill::open_and_migrate_at(dir / "sharing.db", nullptr, quill::build_area_hooks().tidy);
    if (!opened.ok()) std::abort();
    Connection c = std::move(*opened);
    (void)c.exec("BEGIN");
    (void)c.exec(
        "INSERT INTO accounts (id, label, currency, created_at, updated_at) VALUES "
        "('a0', 'Current', 'EUR', 'x', 'x'), ('a1', 'Savings', 'USD', 'x', 'x');"
        "INSERT INTO categories (id, name, shared, created_at, updated_at) VALUES "
        "('c0', 'Bench food', 1, 'x', 'x'), ('c1', 'Bench trips', 1, 'x', 'x'), ('c2', 'Bench private', 0, 'x', 'x');");
    auto doc = c.prepare(
        "INSERT INTO documents (id, path, doc_type, doc_date, account_id, closing_balance, verified, created_at, "
        "updated_at) VALUES (?1, ?2, 'bank_statement', ?3, ?4, '100.00', 1, 'x', 'x')");
    auto row = c.prepare(
        "INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, occurred_on, "
        "description, category_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'x', 'x')");
    // Statements a week apart, ending in the week before the fixed "now".
    const uint64_t statements = kTransactions / kRowsPerStatement;
    for (int64_t n = 0; n < kTransactions; ++n) {
      const uint64_t s = static_cast<uint64_t>(n / kRowsPerStatement);
      const std::string id = "d" + std::to_string(s);
      const uint64_t day = 20'600 - (statements - s) * 7 / 2;  // two accounts interleave
      const std::string date = quill::timestamp_text(day * 86'400).substr(0, 10);
      if (n % kRowsPerStatement == 0) {
        doc->reset();
        (void)doc->bind_all({id, "s/" + id + ".pdf", date, std::string(s % 2 ? "a1" : "a0")});
        (void)doc->run();
      }
      row->reset();
      quill::SqlValue category = nullptr;
      if (n % 3 == 0) category = std::string(n % 2 ? "c0" : "c1");
      if (n % 7 == 0) category = std::string("c2");
      (void)row->bind_all({"t" + std::to_string(n), id, n % kRowsPerStatement, 100 + n % 5000,
                           std::string(n % 4 == 0 ? "in" : "out"), 10'000 + n, date,
                           "SHOP " + std::to_string(n % 400) + " KL", category});
      (void)row->run();
    }
    (void)c.exec("COMMIT");
    db = &app.manage<quill::Database>(std::optional<Connection>(std::move(c)));
  }
  ~Ledger() { std::filesystem::remove_all(dir); }
};

Ledger& ledger() {
  static Ledger l;
  return l;
}

// 2026-05-28: the day after the last statement.
quill::TEST_ScopedClock& fixed_clock() {
  static quill::TEST_ScopedClock clock([] { return uint64_t{20'601} * 86'400; });
  return clock;
}

quill::Grant everything(quill::Tier tier) {
  quill::Grant g;
  g.tier = tier;
  g.status = quill::GrantStatus::in_effect;
  g.duration = quill::Duration::until_off;
  g.share_categories = true;
  return g;
}

template <class Produce>
void run_producer(benchmark::State& state, const quill::Grant& grant, Produce produce, const char* expect) {
  fixed_clock();
  Ledger& l = ledger();
  for (auto _ : state) {
    auto guard = quill::with_database(*l.db);
    quill::FactAnswer answer = produce(guard->connection(), grant);
    if (answer.outcome != expect) {
      state.SkipWithError((answer.outcome + ": " + answer.text.substr(0, 300)).c_str());
      break;
    }
    benchmark::DoNotOptimize(answer);
  }
}

void BM_MonthlySummaries(benchmark::State& state) {
  run_producer(state, everything(quill::Tier::summaries), quill::facts_monthly_summaries, "shared");
}
void BM_SpendingByCategory(benchmark::State& state) {
  run_producer(state, everything(quill::Tier::summaries), quill::facts_spending_by_category, "shared");
}
void BM_TransactionsOneMonth(benchmark::State& state) {
  quill::Grant g = everything(static_cast<quill::Tier>(state.range(0)));
  g.window = quill::Window{0, quill::WindowUnit::month};
  // One account's month: about 400 rows, under the limit of one answer.
  g.all_accounts = false;
  g.account_ids = {"a0"};
  const auto mode = static_cast<quill::TransactionsMode>(state.range(0) - 2);
  run_producer(
      state, g, [mode](Connection& c, const quill::Grant& gr) { return quill::facts_transactions(c, gr, mode); },
      "shared");
}
void BM_TransactionsOversizedRefused(benchmark::State& state) {
  run_producer(state, everything(quill::Tier::real), quill::facts_transactions_with_real_names, "refused");
}

// The read every producer starts with, for comparison.
void BM_MoneyRowsOnly(benchmark::State& state) {
  fixed_clock();
  Ledger& l = ledger();
  for (auto _ : state) {
    auto guard = quill::with_database(*l.db);
    auto rows = quill::money_rows(guard->connection());
    if (!rows.ok()) {
      state.SkipWithError(rows.error().c_str());
      break;
    }
    state.counters["rows"] = static_cast<double>(rows->transactions.size());
    benchmark::DoNotOptimize(rows);
  }
}

BENCHMARK(BM_MoneyRowsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthlySummaries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpendingByCategory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransactionsOneMonth)->DenseRange(2, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransactionsOversizedRefused)->Unit(benchmark::kMillisecond);

}  // namespace
