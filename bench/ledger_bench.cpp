// The ledger's category rules against a large ledger: 100,000 transactions
// and 300 rules. Targets: re-filing the whole table after a rule change that
// changes nothing at most 400 ms; storing one 300-row statement with its
// category pass at most 300 ms; rules_list and rules_preview at most 300 ms
// each. Descriptions repeat as bank descriptions do (one merchant, a few
// printed variants), and rules are matched once per distinct description key.
//
// Every benchmark works in a throw-away folder: HOME and the XDG folders point
// into it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/app.h"
#include "app/setup.h"
#include "banking/statement.h"
#include "db/database.h"
#include "db/open.h"
#include "documents/write.h"
#include "ledger/ledger_commands.h"
#include "ledger/rule_commands.h"
#include "platform/headless_platform.h"
#include "root/area_hooks.h"

namespace {

using quill::Connection;

constexpr int64_t kTransactions = 100'000;
constexpr int64_t kRowsPerStatement = 100;
constexpr int kRules = 300;
constexpr int kCategories = 30;

const char* const kFirst[] = {"GRAB",   "SHELL", "TESCO",   "AEON",   "PETRONAS", "NETFLIX", "SPOTIFY",
                              "UNIQLO", "IKEA",  "GIANT",   "WATSON", "GUARDIAN", "TNB",     "MAXIS",
                              "CELCOM", "ASTRO", "AIRASIA", "AGODA",  "LAZADA",   "SHOPEE"};
const char* const kSecond[] = {"MART",  "KL",     "PJ",    "FOOD",   "TRIP",  "EXPRESS", "ONLINE",
                               "STORE", "MALL",   "HUB",   "CENTRE", "PAY",   "BILL",    "TOPUP",
                               "CAFE",  "OUTLET", "PLAZA", "DIRECT", "WORLD", "POINT"};

// The 400 merchants: every first word with every second.
std::string merchant(int64_t n) {
  return std::string(kFirst[n % 20]) + " " + kSecond[(n / 20) % 20];
}

// As printed on a statement: the merchant with one of a dozen branch codes.
std::string description(int64_t n) {
  return merchant(n % 400) + " " + std::to_string(1000 + (n / 400) % 12) + " MY";
}

struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    dir = std::filesystem::temp_directory_path() / ("quillomere-ledger-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "home" / "Documents");
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
};

// 100,000 transactions in statements of 100 rows, 30 categories, 300 rules
// (280 merchants and 20 single first words, so shorter and longer keys
// compete), and the table filed by the rules once.
struct Ledger {
  Scratch scratch;
  quill::App app{std::make_unique<quill::HeadlessPlatform>(), {"bench"}};
  quill::Database* db = nullptr;
  std::string moved_rule;
  std::string moved_category;

  Ledger() {
    auto opened = quill::open_and_migrate_at(scratch.dir / "ledger.db", nullptr, quill::build_area_hooks().tidy);
    if (!opened.ok()) std::abort();
    Connection c = std::move(*opened);
    (void)c.exec("BEGIN");
    for (int k = 0; k < kCategories; ++k)
      (void)c.execute(
          "INSERT INTO categories (id, name, shared, shipped, created_at, updated_at) VALUES (?1, ?1, 1, 0, 'x', 'x')",
          {"bench-" + std::to_string(k)});
    auto doc = c.prepare(
        "INSERT INTO documents (id, path, doc_type, doc_date, verified, created_at, updated_at) "
        "VALUES (?1, ?2, 'bank_statement', '2024-03-31', 1, 'x', 'x')");
    auto row = c.prepare(
        "INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, occurred_on, "
        "description, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'out', 0, '2024-03-01', ?5, 'x', 'x')");
    for (int64_t n = 0; n < kTransactions; ++n) {
      const std::string statement = "d" + std::to_string(n / kRowsPerStatement);
      if (n % kRowsPerStatement == 0) {
        doc->reset();
        (void)doc->bind_all({statement, "statements/" + statement + ".pdf"});
        (void)doc->run();
      }
      row->reset();
      (void)row->bind_all({"t" + std::to_string(n), statement, n % kRowsPerStatement, 100 + n % 5000, description(n)});
      (void)row->run();
    }
    auto rule = c.prepare("INSERT INTO rules (id, phrase, key, category_id, created_at) VALUES (?1, ?2, ?3, ?4, 'x')");
    for (int r = 0; r < kRules; ++r) {
      const std::string phrase = r < 280 ? merchant(r) : std::string(kFirst[r - 280]);
      std::string key = phrase;
      for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      rule->reset();
      (void)rule->bind_all({"r" + std::to_string(r), phrase, key, "bench-" + std::to_string(r % kCategories)});
      (void)rule->run();
    }
    (void)c.exec("COMMIT");
    moved_rule = "r7";
    moved_category = "bench-7";
    db = &app.manage<quill::Database>(std::optional<Connection>(std::move(c)));
    // File the table once, so every later pass finds nothing to change.
    if (!quill::rules_move(app, *db, moved_rule, moved_category).ok()) std::abort();
  }
};

Ledger& ledger() {
  static Ledger l;
  return l;
}

void add_core_count(benchmark::State& state) {
  state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
}

void BM_RefileAfterRuleChangeNothingChanges(benchmark::State& state) {
  Ledger& l = ledger();
  for (auto _ : state) {
    auto changed = quill::rules_move(l.app, *l.db, l.moved_rule, l.moved_category);
    if (!changed.ok() || *changed != 0) state.SkipWithError("the move changed rows");
  }
  add_core_count(state);
}
BENCHMARK(BM_RefileAfterRuleChangeNothingChanges)->Unit(benchmark::kMillisecond);

quill::StatementReading three_hundred_rows() {
  quill::StatementReading r;
  int64_t balance = 0;
  for (int64_t i = 0; i < 300; ++i) {
    const int64_t amount = 100 + i;
    const bool in = i % 2 == 0;
    balance += in ? amount : -amount;
    r.rows.push_back(
        {"2024-04-01", description(i * 7), amount, balance, in ? quill::Direction::In : quill::Direction::Out});
    (in ? r.total_credits : r.total_debits) += amount;
  }
  r.closing_balance = balance;
  r.doc_date = "2024-04-30";
  return r;
}

void BM_StoreStatement300RowsWithCategoryPass(benchmark::State& state) {
  Ledger& l = ledger();
  const auto reading = three_hundred_rows();
  const std::string text = "Account number 1234 5678\nClosing balance\n";
  for (auto _ : state) {
    auto guard = quill::with_database(*l.db);
    auto stored = quill::store_statement(guard->connection(), quill::build_area_hooks().neighbours, "bench/new.pdf",
                                         text, reading, false);
    if (!stored.ok()) state.SkipWithError(stored.error().c_str());
  }
  add_core_count(state);
}
BENCHMARK(BM_StoreStatement300RowsWithCategoryPass)->Unit(benchmark::kMillisecond);

void BM_RulesList(benchmark::State& state) {
  Ledger& l = ledger();
  for (auto _ : state) {
    auto rows = quill::rules_list(*l.db);
    if (!rows.ok() || rows->size() != kRules) state.SkipWithError("rules_list failed");
    benchmark::DoNotOptimize(rows);
  }
  add_core_count(state);
}
BENCHMARK(BM_RulesList)->Unit(benchmark::kMillisecond);

void BM_RulesPreview(benchmark::State& state) {
  Ledger& l = ledger();
  const std::vector<std::string> none;
  for (auto _ : state) {
    auto preview = quill::rules_preview(*l.db, "grab", none);
    if (!preview.ok() || preview->matches == 0) state.SkipWithError("rules_preview failed");
    benchmark::DoNotOptimize(preview);
  }
  add_core_count(state);
}
BENCHMARK(BM_RulesPreview)->Unit(benchmark::kMillisecond);

}  // namespace
