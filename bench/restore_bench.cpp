// Restore and export throughput, measured on a Release build:
//
//   restore_bench    1) a 1 GiB library (eight 128 MiB files) is backed up,
//                       then four of the files are rewritten; preparing and
//                       applying the restore is timed, and the four files that
//                       never changed must keep their inode and modification
//                       time (recognised by hash, neither unpacked nor moved);
//                    2) export_data of 1,000,000 ledger rows to
//                       transactions.csv (target: at most 3 s), beside the
//                       sqlcipher shell's `.mode csv` export of the same query
//                       on the same file (a whole process), in the same run:
//                       a first round to warm the caches, then BENCH_ROUNDS
//                       (default 9) alternating which side goes first, each
//                       round's pair and ratio printed, then the median and
//                       range of each side and of the ratios.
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
#include "db/database.h"
#include "db/open.h"
#include "library/library_root.h"
#include "platform/headless_platform.h"
#include "vault/key_wrap.h"
#include "vault/recovery_key.h"
#include "vault/vault_file.h"

using namespace quill;
using quill::bench::write_noise;

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPassphrase = "bench passphrase for the restore";

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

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

int restore_bench(const std::filesystem::path& root) {
  ::setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
  ::setenv("HOME", (root / "home").c_str(), 1);
  std::filesystem::create_directories(root / "home");
  App app(std::make_unique<HeadlessPlatform>(), {});
  auto data = app_data_folder(app);
  if (!data.ok()) return 1;
  DatabaseKey key;
  if (!write_vault_file(*data, bench_vault(key)).ok()) return 1;
  auto conn = open_and_migrate(app, &key);
  if (!conn.ok()) return 1;
  app.manage<Database>(std::move(*conn));
  app.manage<Pending>();
  auto library_root = library_root_path(app);
  if (!library_root.ok()) return 1;
  const std::filesystem::path library = *library_root;

  constexpr uint64_t kFileBytes = 128ull << 20;
  constexpr int kFiles = 8;
  for (int i = 0; i < kFiles; ++i)
    write_noise(library / ("part-" + std::to_string(i) + ".bin"), kFileBytes, static_cast<uint64_t>(i));
  const auto backup = root / "b.quilbackup";
  auto made = backup_make(app, backup.string(), kPassphrase, false);
  if (!made.ok()) {
    std::fprintf(stderr, "backup failed: %s\n", made.error().c_str());
    return 1;
  }
  for (int i = 0; i < kFiles; i += 2)
    write_noise(library / ("part-" + std::to_string(i) + ".bin"), kFileBytes, static_cast<uint64_t>(100 + i));
  std::vector<inode_time> kept;
  for (int i = 1; i < kFiles; i += 2) kept.push_back(stamp(library / ("part-" + std::to_string(i) + ".bin")));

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
  size_t untouched = 0;
  for (int i = 1, k = 0; i < kFiles; i += 2, ++k)
    untouched += stamp(library / ("part-" + std::to_string(i) + ".bin")) == kept[static_cast<size_t>(k)];
  const double mb = static_cast<double>(kFiles * kFileBytes) / 1e6;
  std::printf("restore of a 1 GiB library, half of it unchanged\n");
  std::printf("  prepare (read and prove 1 GiB, hash 512 MiB in place, stage 512 MiB)  %6.2f s  %6.0f MB/s\n",
              t_prepare, mb / t_prepare);
  std::printf("  apply (undo copy of 1 GiB written and proven, merge, plan, finish)    %6.2f s\n", t_apply);
  std::printf("  unchanged files left in place (same inode and time)                   %zu of %d\n", untouched,
              kFiles / 2);
  return untouched == kFiles / 2 ? 0 : 1;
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

int export_bench(const std::filesystem::path& root) {
  DatabaseKey key;
  for (size_t i = 0; i < 32; ++i) key[i] = static_cast<unsigned char>(i * 5 + 1);
  const auto path = root / "export.db";
  auto conn = open_and_migrate_at(path, &key);
  if (!conn.ok()) return 1;
  constexpr int kRows = 1'000'000;
  constexpr int kPerStatement = 1000;
  Status s = conn->exec("BEGIN");
  if (s.ok())
    s = conn->exec(
        "INSERT INTO accounts (id, label, currency, created_at, updated_at) VALUES ('a', 'Current', 'EUR', "
        "'x', 'x')");
  for (int d = 0; s.ok() && d < kRows / kPerStatement; ++d) {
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
        {static_cast<int64_t>(kRows - 1), static_cast<int64_t>(kPerStatement)});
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
  Choices choices;
  choices.transactions = true;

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
  const std::string shell = "sqlcipher '" + path.string() + "' < '" + script.string() + "' > /dev/null";

  // A query alone, stepped to its end with nothing written: the engine's own
  // sort of these rows, and the rows unsorted, the floor any export stands on.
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

  const char* asked = std::getenv("BENCH_ROUNDS");
  const int rounds = std::max(1, asked ? std::atoi(asked) : 9);
  auto export_once = [&]() -> double {
    auto start = Clock::now();
    auto written = export_data(db, out.string(), choices);
    const double t = seconds_since(start);
    if (!written.ok() || written->front().rows != static_cast<uint64_t>(kRows)) {
      std::fprintf(stderr, "export failed\n");
      std::exit(1);
    }
    return t;
  };
  auto shell_once = [&]() -> double {
    auto start = Clock::now();
    if (std::system(shell.c_str()) != 0) std::exit(1);
    return seconds_since(start);
  };
  std::vector<double> ours, theirs, ratios, sorted, floor;
  // Round 0 warms the caches for both sides and is not counted.
  for (int round = 0; round <= rounds; ++round) {
    double t = 0, t_shell = 0;
    if (round % 2 == 0) {
      t = export_once();
      t_shell = shell_once();
    } else {
      t_shell = shell_once();
      t = export_once();
    }
    const double t_sorted = query_alone(query);
    const double t_unsorted = query_alone(unsorted);
    if (round == 0) continue;
    std::printf("  round %d (%s first): export_data %.2f s, sqlcipher shell %.2f s, ratio %.2fx\n", round,
                round % 2 == 0 ? "export_data" : "shell", t, t_shell, t_shell / t);
    ours.push_back(t);
    theirs.push_back(t_shell);
    ratios.push_back(t_shell / t);
    sorted.push_back(t_sorted);
    floor.push_back(t_unsorted);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  auto range = [](const std::vector<double>& v) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    char text[48];
    std::snprintf(text, sizeof text, "(%.2f to %.2f)", *lo, *hi);
    return std::string(text);
  };
  const double m = median(ours), t = median(theirs), q = median(sorted), f = median(floor);
  std::printf("export of 1,000,000 ledger rows, median and range of %zu rounds, alternating which side goes first\n",
              ours.size());
  std::printf("  export_data -> transactions.csv           %6.2f s %s  (target <= 3 s: %s)\n", m, range(ours).c_str(),
              m <= 3.0 ? "met" : "MISSED");
  std::printf("  sqlcipher shell, .mode csv, same query    %6.2f s %s  (a whole process)\n", t, range(theirs).c_str());
  std::printf("  ratio, shell to export_data                %6.2fx %s\n", median(ratios), range(ratios).c_str());
  std::printf("  the query with its ORDER BY, stepped      %6.2f s %s\n", q, range(sorted).c_str());
  std::printf("  the same rows unsorted, stepped            %6.2f s %s\n", f, range(floor).c_str());
  return m <= 3.0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 3 || (argc == 4 && std::string(argv[3]) == "--again")) && std::string(argv[1]) == "library") {
    const std::filesystem::path root = argv[2];
    std::filesystem::create_directories(root);
    return library_bench(root, argc == 4);
  }
  const char* base = std::getenv("BENCH_DIR");
  const auto root = std::filesystem::path(base ? base : "/tmp") / "quillomere-restore-bench";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  int rc = std::getenv("BENCH_EXPORT_ONLY") ? 0 : restore_bench(root);
  if (rc == 0) rc = export_bench(root);
  std::filesystem::remove_all(root);
  return rc;
}
