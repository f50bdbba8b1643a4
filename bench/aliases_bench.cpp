// The ledger list and the Shared-as names screen over 100,000 transactions.
//
// Run without arguments it first builds an encrypted database of 100,000
// statement rows (20,000 distinct descriptions, names, rules, categories and
// attachment links), then compares the whole ledger_list (the query, the three
// shared-as lookups, the rule columns, the attachment map and the JSON answer)
// with the same SELECT, written plainly with one sort over every column, run by
// the `sqlcipher` command-line shell on the same file, each in a fresh process:
// wall time and peak memory, printed as ratios (goal: at most 2x). Then Google Benchmark times ledger_list,
// contacts_list and contacts_rule_preview in process (goal: at most 300 ms each).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "aliases/contact_commands.h"
#include "aliases/contact_rule_commands.h"
#include "app/dispatcher.h"
#include "db/database.h"
#include "db/open.h"
#include "ledger/ledger_list.h"
#include "root/area_hooks.h"

extern char** environ;

namespace {

constexpr int kRows = 100000;
constexpr int kRowsPerStatement = 1000;
constexpr int kDistinct = 20000;

quill::DatabaseKey bench_key() {
  quill::DatabaseKey key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(i * 13 + 1);
  return key;
}

std::string key_hex() {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s = "x'";
  const auto key = bench_key();
  for (size_t i = 0; i < key.size(); ++i) {
    s.push_back(kDigits[key[i] >> 4]);
    s.push_back(kDigits[key[i] & 0x0f]);
  }
  return s + "'";
}

std::string description_of(int i) {
  static const char* kMerchants[] = {"GRAB KL", "TESCO STORES", "SHELL", "NETFLIX.COM", "ACME LTD", "CAFE NERO"};
  const int d = i % kDistinct;
  return std::string(kMerchants[d % 6]) + " " + std::to_string(1000 + d / 6) + " REF";
}

// The ledger's SELECT as written plainly, with one sort over every column: what
// ledger_list is measured against. The same list as the core's header writes it
// (kLedgerQuery) sorts only the rowids; it is timed in the shell too, to show
// what the shell gains from it.
constexpr const char* kPlainLedgerQuery =
    "SELECT t.document_id, d.path, d.doc_date, d.verified, d.account_id, a.label, a.currency, t.occurred_on, "
    "t.description, t.amount, t.direction, t.balance_after, t.position, d.review, t.id, c.id, c.name, "
    "t.category_by_hand "
    "FROM transactions t "
    "JOIN documents d ON d.id = t.document_id "
    "LEFT JOIN accounts a ON a.id = d.account_id AND a.deleted_at IS NULL "
    "LEFT JOIN categories c ON c.id = t.category_id AND c.deleted_at IS NULL "
    "WHERE t.deleted_at IS NULL AND d.deleted_at IS NULL AND d.doc_type = 'bank_statement' "
    "ORDER BY COALESCE(t.occurred_on, d.doc_date) DESC, d.doc_date DESC, t.position DESC";

void check(const quill::Status& s, const char* what) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, s.error().c_str());
    std::exit(1);
  }
}

// 100 statements of 1,000 rows, 200 contacts naming 2,000 descriptions, 20
// contact rules, 12 category rules, categories on most rows, 1,000 attachment links.
void build_database(const std::filesystem::path& file) {
  const auto key = bench_key();
  auto conn = quill::open_and_migrate_at(file, &key, quill::build_area_hooks().tidy);
  check(conn.ok() ? quill::Status::Ok() : conn.failure(), "open");
  auto tx = quill::Transaction::begin(*conn);
  check(conn->exec("INSERT INTO accounts (id, label, currency, created_at, updated_at) "
                   "VALUES ('acc', 'Main', 'EUR', 't', 't')"),
        "account");
  auto doc = conn->prepare(
      "INSERT INTO documents (id, path, doc_type, doc_date, account_id, verified, created_at, updated_at) "
      "VALUES (?1, ?2, 'bank_statement', ?3, 'acc', 1, 't', 't')");
  auto row = conn->prepare(
      "INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, occurred_on, "
      "description, category_id, category_by_hand, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, 'out', ?5, ?6, ?7, ?8, ?9, 't', 't')");
  static const char* kCategories[] = {"shipped-transport", "shipped-groceries", "shipped-bills", nullptr};
  for (int s = 0; s < kRows / kRowsPerStatement; ++s) {
    const std::string doc_id = "doc" + std::to_string(s);
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-28", 2018 + s / 12, s % 12 + 1);
    doc->reset();
    check(doc->bind_all({doc_id, doc_id + ".pdf", std::string(date)}), "bind");
    check(doc->run(), "document");
    for (int p = 0; p < kRowsPerStatement; ++p) {
      const int i = s * kRowsPerStatement + p;
      char day[16];
      std::snprintf(day, sizeof day, "%04d-%02d-%02d", 2018 + s / 12, s % 12 + 1, p % 28 + 1);
      const char* category = kCategories[i % 4];
      quill::SqlValue cat = nullptr;
      if (category != nullptr) cat = std::string(category);
      row->reset();
      check(row->bind_all({"t" + std::to_string(i), doc_id, int64_t{p}, int64_t{100 + i % 5000}, int64_t{i},
                           std::string(day), description_of(i), cat, int64_t{i % 10 == 0 ? 1 : 0}}),
            "bind");
      check(row->run(), "row");
    }
  }
  auto exec = [&](const std::string& sql, const std::vector<quill::SqlValue>& params) {
    auto r = conn->execute(sql, params);
    check(r.ok() ? quill::Status::Ok() : r.failure(), sql.c_str());
  };
  for (int c = 1; c <= 200; ++c) {
    exec("INSERT INTO contacts (id, number, name, created_at) VALUES (?1, ?2, ?3, 't')",
         {"c" + std::to_string(c), int64_t{c}, "Contact " + std::to_string(c)});
  }
  for (int d = 0; d < 2000; ++d) {
    const std::string description = description_of(d * 7);
    std::string lowered = description;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char ch) { return std::tolower(ch); });
    exec(
        "INSERT OR IGNORE INTO contact_lines (key, description, contact, by_rule, created_at) "
        "VALUES (?1, ?2, ?3, 0, 't')",
        {lowered, description, "c" + std::to_string(d % 200 + 1)});
  }
  for (int r = 0; r < 20; ++r) {
    const std::string phrase = "nero " + std::to_string(1000 + r * 13);
    exec("INSERT INTO rules (id, phrase, key, contact_id, created_at) VALUES (?1, ?2, ?2, ?3, 't')",
         {"cr" + std::to_string(r), phrase, "c" + std::to_string(r + 1)});
  }
  static const char* kCategoryPhrases[] = {"grab", "tesco", "shell", "netflix", "acme", "cafe"};
  for (int r = 0; r < 12; ++r) {
    const std::string phrase = std::string(kCategoryPhrases[r % 6]) + (r < 6 ? "" : " 1" + std::to_string(r));
    exec("INSERT INTO rules (id, phrase, key, category_id, created_at) VALUES (?1, ?2, ?2, ?3, 't')",
         {"kr" + std::to_string(r), phrase, std::string(kCategories[r % 3])});
  }
  for (int a = 0; a < 1000; ++a) {
    exec("INSERT INTO documents (id, path, doc_type, created_at, updated_at) VALUES (?1, ?2, 'attachment', 't', 't')",
         {"att" + std::to_string(a), "receipts/r" + std::to_string(a) + ".pdf"});
    exec("INSERT INTO attachment_links VALUES (?1, ?2, 't')",
         {"att" + std::to_string(a), "t" + std::to_string(a * 97)});
  }
  check(tx->commit(), "commit");
}

std::filesystem::path bench_file() {
  static const std::filesystem::path file = [] {
    auto dir = std::filesystem::temp_directory_path() / ("quillomere-aliases-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    build_database(dir / "ledger.db");
    return dir / "ledger.db";
  }();
  return file;
}

// Opens the bench file as the shell does: the key, and nothing else (the
// window opens and tidies its database once, at unlock, not per list).
quill::Connection open_keyed(const char* path) {
  auto conn = quill::Connection::open(path);
  check(conn.ok() ? quill::Status::Ok() : conn.failure(), "open");
  check(conn->exec("PRAGMA key = \"" + key_hex() + "\""), "key");
  return std::move(*conn);
}

// The child's side: one ledger_list answer, its JSON text written to /dev/null
// as the window would send it.
int ledger_once(const char* path) {
  quill::Connection conn = open_keyed(path);
  auto answer = quill::ledger_list_text(conn);
  if (!answer.ok()) return 1;
  std::FILE* null = std::fopen("/dev/null", "w");
  std::fwrite(answer->text.data(), 1, answer->text.size(), null);
  std::fclose(null);
  return 0;
}

struct Run {
  double seconds = 0;      // wall clock
  double cpu_seconds = 0;  // user and system, steadier on a busy machine
  long peak_kib = 0;
};

// Runs `argv` with stdin from `input` (or nothing) and stdout to /dev/null.
Run measure(std::vector<std::string> args, const std::string& input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "could not start %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return {seconds, cpu, usage.ru_maxrss};
}

Run best_of(int n, const std::vector<std::string>& args, const std::string& input) {
  Run best{1e9, 1e9, 0};
  for (int i = 0; i < n; ++i) {
    Run r = measure(args, input);
    best.seconds = std::min(best.seconds, r.seconds);
    best.cpu_seconds = std::min(best.cpu_seconds, r.cpu_seconds);
    best.peak_kib = std::max(best.peak_kib, r.peak_kib);
  }
  return best;
}

void compare_with_shell(const char* self) {
  const auto file = bench_file();
  auto shell_script = [&](const char* name, const char* query) {
    const auto script = file.parent_path() / name;
    std::ofstream(script) << "PRAGMA key = \"" << key_hex() << "\";\n.output /dev/null\n" << query << ";\n";
    return script.string();
  };
  const Run shell = best_of(5, {"sqlcipher", file.string()}, shell_script("select.sql", kPlainLedgerQuery));
  const Run shell_own =
      best_of(5, {"sqlcipher", file.string()}, shell_script("ledger_select.sql", quill::kLedgerQuery));
  const Run answer = best_of(5, {self, "--ledger-answer", file.string()}, "");
  auto line = [&](const char* what, const Run& r) {
    std::printf("  %-34s: %8.1f ms wall %8.1f ms cpu %8ld KiB", what, r.seconds * 1000, r.cpu_seconds * 1000,
                r.peak_kib);
    if (&r != &shell) {
      std::printf("   ratio %5.2fx wall %5.2fx cpu %5.2fx memory", r.seconds / shell.seconds,
                  r.cpu_seconds / shell.cpu_seconds,
                  static_cast<double>(r.peak_kib) / static_cast<double>(shell.peak_kib));
    }
    std::printf("\n");
  };
  std::printf("ledger_list over %d transactions, each in a fresh process (best of 5, peak RSS; goal 2x):\n", kRows);
  line("sqlcipher shell, the same SELECT", shell);
  line("sqlcipher shell, rowids sorted", shell_own);
  line("ledger_list answer (rows as JSON)", answer);
  // The page receives the answer as one text, so the answer's peak holds all
  // of it, where the shell writes each row away as it comes: this is the
  // part of the memory ratio no faster code can remove.
  quill::Connection conn = open_keyed(file.c_str());
  auto text = quill::ledger_list_text(conn);
  check(text.ok() ? quill::Status::Ok() : text.failure(), "ledger_list");
  const long text_kib = static_cast<long>(text->text.size() / 1024);
  std::printf("  %-34s: %8ld KiB, %.2fx the shell's peak; the answer's peak less it: %.2fx\n",
              "of which the answer's text", text_kib,
              static_cast<double>(text_kib) / static_cast<double>(shell.peak_kib),
              static_cast<double>(answer.peak_kib - text_kib) / static_cast<double>(shell.peak_kib));
  std::printf("\n");
}

// The in-process timings: a Database holding the bench file's connection.
quill::Database& bench_database() {
  static quill::Database* db = [] {
    const auto key = bench_key();
    auto conn = quill::open_and_migrate_at(bench_file(), &key, quill::build_area_hooks().tidy);
    check(conn.ok() ? quill::Status::Ok() : conn.failure(), "open");
    return new quill::Database(std::move(*conn));
  }();
  return *db;
}

// The list built afresh, as after every write; the command gives its kept
// answer while nothing was written, timed beside it.
void BM_LedgerList(benchmark::State& state) {
  for (auto _ : state) {
    auto guard = quill::with_database(bench_database());
    if (!guard.ok()) state.SkipWithError(guard.error().c_str());
    auto answer = quill::ledger_list_text(guard->connection());
    if (!answer.ok()) state.SkipWithError(answer.error().c_str());
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_LedgerList)->Unit(benchmark::kMillisecond);

void BM_LedgerListKept(benchmark::State& state) {
  for (auto _ : state) {
    auto answer = quill::ledger_list(bench_database());
    if (!answer.ok()) state.SkipWithError(answer.error().c_str());
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_LedgerListKept)->Unit(benchmark::kMillisecond);

void BM_ContactsList(benchmark::State& state) {
  for (auto _ : state) {
    auto contacts = quill::contacts_list(bench_database());
    if (!contacts.ok()) state.SkipWithError(contacts.error().c_str());
    benchmark::DoNotOptimize(quill::ReplyJson(std::move(*contacts)).dump());
  }
}
BENCHMARK(BM_ContactsList)->Unit(benchmark::kMillisecond);

void BM_ContactsRulePreview(benchmark::State& state) {
  for (auto _ : state) {
    auto preview = quill::contacts_rule_preview(bench_database(), "Grab", {"GRAB KL 1000 REF"});
    if (!preview.ok()) state.SkipWithError(preview.error().c_str());
    benchmark::DoNotOptimize(preview);
  }
}
BENCHMARK(BM_ContactsRulePreview)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--ledger-answer") return ledger_once(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--make") {
    build_database(argv[2]);
    return 0;
  }
  compare_with_shell(std::filesystem::read_symlink("/proc/self/exe").c_str());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(bench_file().parent_path());
  return 0;
}
