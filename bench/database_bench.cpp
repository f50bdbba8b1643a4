// Opening an encrypted database with its key and migrating an empty one, and
// the cost of one write with its action-log row and commit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "db/action_log.h"
#include "db/open.h"
#include "root/area_hooks.h"

namespace {

// Times opening database files, new and already migrated, and a logged insert in its own
// transaction. Each benchmark empties a scratch folder named after the process id, builds the same
// key, and removes the folder after its loop. The benchmarks share that one folder, so within a
// process they must run one after another.
std::filesystem::path fresh_dir() {
  auto dir = std::filesystem::temp_directory_path() / ("quillomere-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

quill::DatabaseKey bench_key() {
  quill::DatabaseKey key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(i * 13 + 1);
  return key;
}

void BM_CreateAndMigrateEncrypted(benchmark::State& state) {
  const auto dir = fresh_dir();
  const auto key = bench_key();
  int n = 0;
  for (auto _ : state) {
    // A new name on each pass (db0, db1, ...) keeps every open on an empty file; a repeated name
    // would time opening a migrated one.
    auto conn = quill::open_and_migrate_at(dir / ("db" + std::to_string(n++)), &key, quill::build_area_hooks().tidy);
    if (!conn.ok()) state.SkipWithError(conn.error().c_str());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CreateAndMigrateEncrypted)->Unit(benchmark::kMillisecond);

void BM_OpenEncryptedCurrent(benchmark::State& state) {
  const auto dir = fresh_dir();
  const auto key = bench_key();
  (void)quill::open_and_migrate_at(dir / "db", &key, quill::build_area_hooks().tidy);
  for (auto _ : state) {
    // conn is destroyed at the end of each pass, so that cost is timed too.
    auto conn = quill::open_and_migrate_at(dir / "db", &key, quill::build_area_hooks().tidy);
    if (!conn.ok()) state.SkipWithError(conn.error().c_str());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OpenEncryptedCurrent)->Unit(benchmark::kMillisecond);

void BM_WriteLogCommit(benchmark::State& state) {
  const auto dir = fresh_dir();
  const auto key = bench_key();
  auto conn = quill::open_and_migrate_at(dir / "db", &key, quill::build_area_hooks().tidy);
  // Keeps the inserted keys distinct within a run. Restarting at 0 when the function is called
  // again is fine, because fresh_dir has emptied the folder.
  int64_t i = 0;
  for (auto _ : state) {
    auto tx = quill::Transaction::begin(*conn);
    (void)conn->execute("INSERT INTO settings (key, value) VALUES (?1, 'v')", {std::to_string(i++)});
    quill::log_action(*conn, quill::ActionKind::Write, std::nullopt, "benchmark write");
    if (!tx->commit().ok()) state.SkipWithError("commit failed");
  }
  conn->close();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteLogCommit)->Unit(benchmark::kMicrosecond);

}  // namespace
