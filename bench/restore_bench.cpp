// Restore and export throughput, measured on a Release build:
//
//   restore_bench    1) a 1 GiB library (eight 128 MiB files) is backed up;
//                       then BENCH_ROUNDS (default 9) rounds, each rewriting
//                       four of the files and restoring the backup in a
//                       process of its own (this program, `restore-once`),
//                       timed from its start to its end, wall and CPU, with
//                       its own clock's prepare and apply beside; the four
//                       files that never changed must keep their inode and
//                       modification time (recognised by hash, neither
//                       unpacked nor moved);
//                    2) the export of BENCH_ROWS (default 1,000,000) ledger
//                       rows to transactions.csv (target at a million: at
//                       most 3 s) beside the sqlcipher shell's `.mode csv`
//                       export of the same query on the same file, both
//                       whole processes (ours is this program, `export-once`:
//                       it opens the database and calls export_data), each
//                       timed from its start to its end, wall and CPU: a
//                       first round to warm the caches, then BENCH_ROUNDS
//                       alternating which side goes first, each round's pair
//                       and ratios printed, then the median and range of each
//                       side and of the ratios.
//                    BENCH_EXPORT_ONLY=1 runs the export part alone.
//
//   restore_bench library DIR [--again]
//                    a real library of about 1.18 GB in 2,900 files spread
//                    over 40 folders is written to DIR/library and backed up;
//                    the library is then emptied and the backup restored into
//                    it (prepare and apply, as on a new computer), timed. The
//                    library is left in place, restored, for
//                    bench/restore-vs-restic to time `restic restore` on the
//                    same files; the last line is "restore_seconds {s}". With
//                    --again, the library and backup already in DIR are used:
//                    the library, emptied by the caller, is restored once more,
//                    so each of a series of restores is a whole run of its own.
//
// With BENCH_CPUS (a CPU list for taskset: "1" for one core, "0,1") the
// program runs itself again under one taskset on those CPUs, so both sides
// and everything they start share them for the whole run.
//
// Folders go under $BENCH_DIR (default /tmp), removed afterwards. The
// application data folder is found through XDG_DATA_HOME, which is pointed
// into the bench folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "backup/csv_export.h"
#include "backup/make.h"
#include "backup/restore_apply.h"
#include "backup/restore_prepare.h"
#include "bench_files.h"
#include "bench_process.h"
#include "db/database.h"
#include "db/open.h"
#include "library/library_root.h"
#include "platform/headless_platform.h"
#include "root/area_hooks.h"
#include "vault/key_wrap.h"
#include "vault/recovery_key.h"
#include "vault/vault_file.h"

using namespace quill;
using namespace quill::bench;

namespace {

constexpr const char* kPassphrase = "bench passphrase for the restore";

// A vault with cheap costs, so the bench times the restore, not Argon2id.
Vault bench_vault(DatabaseKey& key) {
  for (size_t i = 0; i < 32; ++i) key[i] = static_cast<unsigned char>(i * 13 + 7);
  WrapKey recovery;
  for (size_t i = 0; i < 32; ++i) recovery[i] = static_cast<unsigned char>(255 - i);
  const unsigned char salt[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
  Vault v;
  v.settings = Settings{64, 1, 1};
  auto kek = derive_key(kPassphrase, salt, v.settings);
  if (!kek.ok()) std::exit(1);
  v.passphrase = *wrap_key(*kek, key, kPassphraseSlotLabel, salt);
  v.recovery = *wrap_key(recovery, key, kRecoverySlotLabel, {});
  return v;
}

struct inode_time {
  ino_t ino;
  int64_t mtime_ns;
  bool operator==(const inode_time&) const = default;
};

inode_time stamp(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return {st.st_ino, static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Prepares and applies a restore of BACKUP into the library of the
// application data under ROOT, in this fresh process, as a start after
// choosing a backup has it; prints the seconds of each step by this process's
// own clock.
int restore_once(const std::filesystem::path& root, const std::filesystem::path& backup) {
  ::setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
  ::setenv("HOME", (root / "home").c_str(), 1);
  App app(std::make_unique<HeadlessPlatform>(), {});
  manage_area_hooks(app);
  DatabaseKey key;
  (void)bench_vault(key);
  auto conn = open_and_migrate(app, &key);
  if (!conn.ok()) return 1;
  app.manage<Database>(std::move(*conn));
  app.manage<Pending>();
  auto start = Clock::now();
  auto prepared = backup_restore_prepare(app, backup.string(), kPassphrase, false);
  const double t_prepare = seconds_since(start);
  if (!prepared.ok()) {
    std::fprintf(stderr, "prepare failed: %s\n", prepared.error().c_str());
    return 1;
  }
  start = Clock::now();
  auto applied = backup_restore_apply(app);
  const double t_apply = seconds_since(start);
  if (!applied.ok()) {
    std::fprintf(stderr, "apply failed: %s\n", applied.error().c_str());
    return 1;
  }
  std::printf("%.6f %.6f\n", t_prepare, t_apply);
  return 0;
}

int fail_setup(const std::string& why) {
  std::fprintf(stderr, "restore_bench: %s\n", why.c_str());
  return 1;
}

int restore_bench(const std::filesystem::path& root, int rounds) {
  ::setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
  ::setenv("HOME", (root / "home").c_str(), 1);
  std::filesystem::create_directories(root / "home");
  constexpr uint64_t kFileBytes = 128ull << 20;
  constexpr int kFiles = 8;
  const auto backup = root / "b.quilbackup";
  std::filesystem::path library;
  {
    // Closed before the restores: each runs in a process of its own and swaps the database file.
    App app(std::make_unique<HeadlessPlatform>(), {});
    manage_area_hooks(app);
    manage_area_hooks(app);
    auto data = app_data_folder(app);
    if (!data.ok()) return fail_setup("no application data folder: " + data.error());
    DatabaseKey key;
    if (Status w = write_vault_file(*data, bench_vault(key)); !w.ok()) return fail_setup("no vault: " + w.error());
    auto conn = open_and_migrate(app, &key);
    if (!conn.ok()) return fail_setup("no database: " + conn.error());
    app.manage<Database>(std::move(*conn));
    app.manage<Pending>();
    // A library must be chosen before it has a root.
    std::filesystem::create_directories(root / "library");
    if (Status w = write_config(app, root / "library"); !w.ok()) return fail_setup("no library: " + w.error());
    auto library_root = library_root_path(app);
    if (!library_root.ok()) return fail_setup("no library: " + library_root.error());
    library = *library_root;
    for (int i = 0; i < kFiles; ++i)
      write_noise(library / ("part-" + std::to_string(i) + ".bin"), kFileBytes, static_cast<uint64_t>(i));
    auto made = backup_make(app, backup.string(), kPassphrase, false);
    if (!made.ok()) {
      std::fprintf(stderr, "backup failed: %s\n", made.error().c_str());
      return 1;
    }
  }

  std::printf(
      "restore of a 1 GiB library, half of it unchanged: `restore_bench restore-once` (prepare and apply)\n"
      "as a whole process per round, %s\n",
      cpus_label().c_str());
  const auto said = root / "restore-once.txt";
  std::vector<double> walls, cpus, prepares, applies;
  size_t untouched_all = 0;
  for (int round = 1; round <= rounds; ++round) {
    // Half the library changed since the backup, the other half as it was.
    for (int i = 0; i < kFiles; i += 2)
      write_noise(library / ("part-" + std::to_string(i) + ".bin"), kFileBytes, static_cast<uint64_t>(100 + i));
    std::vector<inode_time> kept;
    for (int i = 1; i < kFiles; i += 2) kept.push_back(stamp(library / ("part-" + std::to_string(i) + ".bin")));
    ::sync();
    const Took took = run_process({self_path(), "restore-once", root.string(), backup.string()}, "", said.string());
    double t_prepare = 0, t_apply = 0;
    {
      std::ifstream in(said);
      if (!(in >> t_prepare >> t_apply)) {
        std::fprintf(stderr, "restore-once printed no times\n");
        return 1;
      }
    }
    size_t untouched = 0;
    for (int i = 1, k = 0; i < kFiles; i += 2, ++k)
      untouched += stamp(library / ("part-" + std::to_string(i) + ".bin")) == kept[static_cast<size_t>(k)];
    untouched_all += untouched == kFiles / 2;
    std::printf(
        "  round %d: %.2f s wall, %.2f s CPU (inside: prepare %.2f s, apply %.2f s), unchanged files left in "
        "place %zu of %d\n",
        round, took.wall, took.cpu, t_prepare, t_apply, untouched, kFiles / 2);
    walls.push_back(took.wall);
    cpus.push_back(took.cpu);
    prepares.push_back(t_prepare);
    applies.push_back(t_apply);
  }
  std::printf("  median (range) of %d rounds\n", rounds);
  auto line = [](const char* label, const std::vector<double>& v) {
    std::printf("  %-78s %s s\n", label, spread(v).c_str());
  };
  line("whole process, wall", walls);
  line("whole process, CPU", cpus);
  line("inside: prepare (read and prove 1 GiB, hash 512 MiB in place, stage 512 MiB)", prepares);
  line("inside: apply (undo copy of 1 GiB written and proven, merge, plan, finish)", applies);
  std::printf("  %-78s %zu of %d\n", "rounds with every unchanged file left in place (same inode and time)",
              untouched_all, rounds);
  return untouched_all == static_cast<size_t>(rounds) ? 0 : 1;
}

// Each file's size is drawn from 4 KiB to about 800 KiB, so the library has
// the mix of small notes and larger statements of a real one.
int library_bench(const std::filesystem::path& root, bool again) {
  ::setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
  ::setenv("HOME", (root / "home").c_str(), 1);
  std::filesystem::create_directories(root / "home");
  const std::filesystem::path library = root / "library";
  std::filesystem::create_directories(library);
  App app(std::make_unique<HeadlessPlatform>(), {});
  manage_area_hooks(app);
  auto data = app_data_folder(app);
  if (!data.ok()) return 1;
  DatabaseKey key;
  const Vault vault = bench_vault(key);
  if (!again && !write_vault_file(*data, vault).ok()) return 1;
  auto conn = open_and_migrate(app, &key);
  if (!conn.ok()) return 1;
  app.manage<Database>(std::move(*conn));
  app.manage<Pending>();
  if (!write_config(app, library).ok()) return 1;
  auto root_path = library_root_path(app);
  if (!root_path.ok() || *root_path != library) {
    std::fprintf(stderr, "the library is not %s\n", library.c_str());
    return 1;
  }

  constexpr int kFiles = 2900;
  constexpr int kFolders = 40;
  const auto backup = root / "library.quilbackup";
  if (again) {
    // A restore into a library that still holds the files would time a merge, not a restore.
    for (const auto& e : std::filesystem::recursive_directory_iterator(library))
      if (e.is_regular_file()) {
        std::fprintf(stderr, "the library %s is not empty\n", library.c_str());
        return 1;
      }
    if (!std::filesystem::exists(backup)) {
      std::fprintf(stderr, "no backup at %s: run restore_bench library %s first\n", backup.c_str(), root.c_str());
      return 1;
    }
  }
  uint64_t x = 88172645463325252ull;
  for (int i = 0; i < kFiles && !again; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const uint64_t bytes = 4096 + x % (800 * 1024);
    const auto folder = library / ("folder-" + std::to_string(i % kFolders));
    std::filesystem::create_directories(folder);
    write_noise(folder / ("file-" + std::to_string(i) + ".pdf"), bytes, static_cast<uint64_t>(i));
  }
  if (!again) {
    auto made = backup_make(app, backup.string(), kPassphrase, false);
    if (!made.ok()) {
      std::fprintf(stderr, "backup failed: %s\n", made.error().c_str());
      return 1;
    }
    for (int f = 0; f < kFolders; ++f) std::filesystem::remove_all(library / ("folder-" + std::to_string(f)));
  }
  ::sync();

  auto start = Clock::now();
  auto prepared = backup_restore_prepare(app, backup.string(), kPassphrase, false);
  if (!prepared.ok()) {
    std::fprintf(stderr, "prepare failed: %s\n", prepared.error().c_str());
    return 1;
  }
  const double t_prepare = seconds_since(start);
  auto applied = backup_restore_apply(app);
  const double t_all = seconds_since(start);
  if (!applied.ok()) {
    std::fprintf(stderr, "apply failed: %s\n", applied.error().c_str());
    return 1;
  }
  int restored = 0;
  uint64_t total = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(library)) {
    if (!e.is_regular_file()) continue;
    ++restored;
    total += e.file_size();
  }
  std::printf("restore of %d files, %.2f GB, into an emptied library\n", kFiles, static_cast<double>(total) / 1e9);
  std::printf("  prepare (read, prove and stage every file)  %6.2f s\n", t_prepare);
  std::printf("  apply (undo copy, merge, plan, finish)      %6.2f s\n", t_all - t_prepare);
  std::printf("  files restored                               %d of %d\n", restored, kFiles);
  std::printf("restore_seconds %.3f\n", t_all);
  return restored == kFiles ? 0 : 1;
}

DatabaseKey export_key() {
  DatabaseKey key;
  for (size_t i = 0; i < 32; ++i) key[i] = static_cast<unsigned char>(i * 5 + 1);
  return key;
}

// One export of transactions.csv from the database at DB into OUT, in this
// fresh process: opening the database is part of it, as it is for the shell.
int export_once(const std::filesystem::path& db_path, const std::string& out, uint64_t rows) {
  DatabaseKey key = export_key();
  auto conn = open_and_migrate_at(db_path, &key, quill::build_area_hooks().tidy);
  if (!conn.ok()) {
    std::fprintf(stderr, "could not open %s: %s\n", db_path.c_str(), conn.error().c_str());
    return 1;
  }
  Database db(std::move(*conn));
  Choices choices;
  choices.transactions = true;
  auto written = export_data(db, out, choices);
  if (!written.ok() || written->front().rows != rows) {
    std::fprintf(stderr, "export failed\n");
    return 1;
  }
  return 0;
}

int export_bench(const std::filesystem::path& root, int rounds) {
  DatabaseKey key = export_key();
  const auto path = root / "export.db";
  auto conn = open_and_migrate_at(path, &key, quill::build_area_hooks().tidy);
  if (!conn.ok()) return 1;
  constexpr int kPerStatement = 1000;
  const char* rows_asked = std::getenv("BENCH_ROWS");
  const int rows = std::max(1, (rows_asked ? std::atoi(rows_asked) : 1'000'000) / kPerStatement) * kPerStatement;
  Status s = conn->exec("BEGIN");
  if (s.ok())
    s = conn->exec(
        "INSERT INTO accounts (id, label, currency, created_at, updated_at) VALUES ('a', 'Current', 'EUR', "
        "'x', 'x')");
  for (int d = 0; s.ok() && d < rows / kPerStatement; ++d) {
    auto n = conn->execute(
        "INSERT INTO documents (id, path, doc_type, doc_date, account_id, verified, created_at, updated_at) "
        "VALUES (?1, ?2, 'bank_statement', ?3, 'a', 1, 'x', 'x')",
        {"doc" + std::to_string(d), "statements/" + std::to_string(d) + ".pdf",
         std::string("2026-") + (d % 12 < 9 ? "0" : "") + std::to_string(d % 12 + 1) + "-28"});
    if (!n.ok()) s = n.failure();
  }
  if (s.ok()) {
    auto n = conn->execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
        "INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, occurred_on, "
        "description, created_at, updated_at) SELECT 't' || i, 'doc' || (i / ?2), i % ?2, (i * 37) % 100000, "
        "CASE i % 3 WHEN 0 THEN 'in' ELSE 'out' END, i * 11, '2026-01-' || printf('%02d', i % 28 + 1), "
        "'PAYMENT, \"shop\" ' || i, 'x', 'x' FROM n",
        {static_cast<int64_t>(rows - 1), static_cast<int64_t>(kPerStatement)});
    if (!n.ok()) s = n.failure();
  }
  if (s.ok()) s = conn->exec("COMMIT");
  if (!s.ok()) {
    std::fprintf(stderr, "could not fill the database: %s\n", s.error().c_str());
    return 1;
  }
  Database db(std::move(*conn));
  const auto out = root / "export";
  std::filesystem::create_directories(out);

  // The same query as transactions.csv reads, for the shell.
  const std::string query = transactions_query() + ";";
  // The same rows unsorted: what export_data reads before it orders them itself.
  const std::string unsorted = query.substr(0, query.find(" ORDER BY"));
  const auto script = root / "shell.sql";
  {
    std::ofstream sql(script);
    SecretText key_text = sqlcipher_key_text(key);
    sql << "PRAGMA key = \"" << key_text.str() << "\";\n.mode csv\n.output " << (root / "shell.csv").string() << "\n"
        << query << "\n";
  }

  // A query alone, stepped to its end with nothing written, in this process:
  // the engine's own sort of these rows, and the rows unsorted, the floor any
  // export stands on.
  auto query_alone = [&](const std::string& sql) -> double {
    auto guard = with_database(db);
    if (!guard.ok()) std::exit(1);
    (void)guard->connection().exec("PRAGMA temp_store = MEMORY");
    auto start = Clock::now();
    auto stmt = guard->connection().prepare(sql);
    if (!stmt.ok()) std::exit(1);
    for (;;) {
      auto more = stmt->step();
      if (!more.ok()) std::exit(1);
      if (!*more) break;
    }
    const double t = seconds_since(start);
    (void)guard->connection().exec("PRAGMA temp_store = DEFAULT");
    return t;
  };

  // Both sides whole processes, each started, run to its end and waited for.
  const std::vector<std::string> ours_argv = {self_path(), "export-once", path.string(), out.string(),
                                              std::to_string(rows)};
  const std::vector<std::string> shell_argv = {"sqlcipher", path.string()};
  auto ours_once = [&] { return run_process(ours_argv, "", "/dev/null"); };
  auto shell_once = [&] { return run_process(shell_argv, script.string(), "/dev/null"); };
  std::printf(
      "export of %d ledger rows to CSV, both sides whole processes, %s:\n"
      "  ours:   restore_bench export-once (opens the database, export_data -> transactions.csv)\n"
      "  theirs: sqlcipher shell, .mode csv, the same query on the same file\n",
      rows, cpus_label().c_str());
  SideBySide sides;
  std::vector<double> sorted, floor;
  // Round 0 warms the caches for both sides and is not counted.
  for (int round = 0; round <= rounds; ++round) {
    Took ours, theirs;
    in_turn(round, ours, theirs, ours_once, shell_once);
    const double t_sorted = query_alone(query);
    const double t_unsorted = query_alone(unsorted);
    if (round == 0) continue;
    std::printf(
        "  round %d (%s first): ours %.2f s wall %.2f s CPU, shell %.2f s wall %.2f s CPU, ours / shell %.2fx "
        "wall %.2fx CPU\n",
        round, first_in(round, "shell"), ours.wall, ours.cpu, theirs.wall, theirs.cpu, ours.wall / theirs.wall,
        ours.cpu / theirs.cpu);
    sides.add(ours, theirs);
    sorted.push_back(t_sorted);
    floor.push_back(t_unsorted);
  }
  const double m = median(sides.ours_wall);
  // The target is for a million rows; other sizes are for trying the bench out.
  const bool judged = rows == 1'000'000;
  std::printf("  median (range) of %zu rounds, alternating which side goes first\n", sides.ours_wall.size());
  std::printf("  ours, wall                                  %s s  (target <= 3 s: %s)\n",
              spread(sides.ours_wall).c_str(),
              !judged    ? "judged at 1,000,000 rows only"
              : m <= 3.0 ? "met"
                         : "MISSED");
  std::printf("  ours, CPU                                   %s s\n", spread(sides.ours_cpu).c_str());
  std::printf("  sqlcipher shell, wall                       %s s\n", spread(sides.theirs_wall).c_str());
  std::printf("  sqlcipher shell, CPU                        %s s\n", spread(sides.theirs_cpu).c_str());
  std::printf("  ours / shell, wall                          %sx\n", spread(sides.ratio_wall).c_str());
  std::printf("  ours / shell, CPU                           %sx\n", spread(sides.ratio_cpu).c_str());
  std::printf("  in this process: the query with its ORDER BY, stepped  %s s\n", spread(sorted).c_str());
  std::printf("  in this process: the same rows unsorted, stepped       %s s\n", spread(floor).c_str());
  return !judged || m <= 3.0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  pin_once(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "export-once" && argc == 5) return export_once(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10));
  if (mode == "restore-once" && argc == 4) return restore_once(argv[2], argv[3]);
  if ((argc == 3 || (argc == 4 && std::string(argv[3]) == "--again")) && mode == "library") {
    const std::filesystem::path root = argv[2];
    std::filesystem::create_directories(root);
    return library_bench(root, argc == 4);
  }
  const char* base = std::getenv("BENCH_DIR");
  const auto root = std::filesystem::path(base ? base : "/tmp") / "quillomere-restore-bench";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  const int rounds = rounds_asked();
  int rc = std::getenv("BENCH_EXPORT_ONLY") ? 0 : restore_bench(root, rounds);
  if (rc == 0) rc = export_bench(root, rounds);
  std::filesystem::remove_all(root);
  return rc;
}
