// Backup speed and memory, measured on a Release build (bench/backup-vs-age-restic
// builds it, installs the other tools and runs it):
//
//   backup_bench              a library of about 1.18 GB in 2,900 files of
//                             mixed sizes: making a backup (copy, write, fsync,
//                             read back and prove) beside `tar -c | age` of the
//                             same folder with an fsync and a read-back
//                             (`age -d | tar -t`); then checking the backup
//                             (verify_backup) beside `restic check --read-data`
//                             of a restic repository holding the same folder.
//                             Both sides are whole processes: ours is this
//                             program (`backup-once`, `check-once`: it opens the
//                             database and makes, or checks, one backup); theirs
//                             are started directly, a pipeline as its two
//                             processes, each waited for. Each side is timed
//                             from its start to the end of its last process,
//                             wall, and its CPU (user and system, of its
//                             processes and their waited-for children) is
//                             taken from wait4. A first round warms the caches
//                             and is not counted; then BENCH_ROUNDS (default 9)
//                             rounds alternate which side goes first. Each
//                             round prints both sides' wall and CPU and the
//                             ratios ours / theirs (below 1.0: ours takes less);
//                             the summary prints the median (min to max) of
//                             each, and MB/s from the median wall. Goals:
//                             making at most 1.0x the time of tar | age,
//                             checking at least 800 MB/s.
//   backup_bench --peak-rss   a library holding one 2 GB file: makes one
//                             backup in this fresh process and prints the
//                             process's peak resident set (VmHWM).
//
// With BENCH_CPUS (a CPU list for taskset: "1" for one core, "0,1") the
// program runs itself again under one taskset on those CPUs, so both sides
// and everything they start share them for the whole run.
//
// Folders go under $BENCH_DIR (default /tmp), removed afterwards.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "backup/check.h"
#include "backup/format.h"
#include "backup/make.h"
#include "backup/read_pipeline.h"
#include "backup/writer.h"
#include "bench_files.h"
#include "bench_process.h"
#include "db/database.h"
#include "db/open.h"
#include "library/granted_folder.h"
#include "root/area_hooks.h"
#include "vault/key_wrap.h"
#include "vault/vault_file.h"

using namespace quill;
using namespace quill::bench;

namespace {

struct Setup {
  std::filesystem::path root;
  std::filesystem::path data;
  std::filesystem::path library;
  DatabaseKey key;
  nlohmann::ordered_json vault;
  std::optional<Connection> conn;
};

// The bench's data folder, library and database under ROOT, as make_setup left them.
Setup open_setup(const std::filesystem::path& root) {
  Setup s;
  s.root = root;
  s.data = s.root / "data";
  s.library = s.root / "library";
  for (size_t i = 0; i < 32; ++i) s.key[i] = static_cast<unsigned char>(i * 13 + 7);
  auto conn = open_and_migrate_at(s.data / "quillomere.db", &s.key, quill::build_area_hooks().tidy);
  if (!conn.ok()) {
    std::fprintf(stderr, "could not open the database: %s\n", conn.error().c_str());
    std::exit(1);
  }
  s.conn.emplace(std::move(*conn));
  // A vault record as a backup carries it; its costs play no part here.
  Vault v;
  v.settings = Settings{64, 1, 1};
  s.vault = vault_to_json(v, false);
  return s;
}

Setup make_setup(const char* name) {
  const char* base = std::getenv("BENCH_DIR");
  const auto root = std::filesystem::path(base ? base : "/tmp") / name;
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "data");
  std::filesystem::create_directories(root / "library");
  return open_setup(root);
}

Result<BackupReport> make_backup(Setup& s, const std::filesystem::path& dest) {
  auto folder = grant_folder("library", s.library);
  if (!folder.ok()) return folder.failure();
  auto source = copy_database_for_backup(*s.conn, s.data, *folder, nullptr);
  if (!source.ok()) return source.failure();
  return write_backup(std::move(*source), s.vault, s.key, dest, device_name(), s.data);
}

int peak_rss() {
  Setup s = make_setup("quillomere-backup-rss");
  const auto big = s.library / "two-gigabytes.bin";
  const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::ftruncate(fd, 2'000'000'000) != 0) return 1;
  ::close(fd);
  const auto dest = s.root / "rss.quilbackup";
  const auto start = Clock::now();
  auto report = make_backup(s, dest);
  const double took = seconds_since(start);
  if (!report.ok()) {
    std::fprintf(stderr, "backup failed: %s\n", report.error().c_str());
    return 1;
  }
  std::ifstream status("/proc/self/status");
  std::string line;
  std::string hwm = "?";
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) hwm = line.substr(6);
  std::printf("backup of a 2 GB file: %.1f s, backup %llu bytes, peak RSS (VmHWM) %s\n", took,
              static_cast<unsigned long long>(report->bytes), hwm.c_str());

  s.conn.reset();
  std::filesystem::remove_all(s.root);
  return 0;
}

// Whether TOOL is a program on PATH.
bool on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t from = 0; from <= dirs.size();) {
    size_t to = dirs.find(':', from);
    if (to == std::string::npos) to = dirs.size();
    const std::string dir = dirs.substr(from, to - from);
    if (::access(((dir.empty() ? "." : dir) + "/" + tool).c_str(), X_OK) == 0) return true;
    from = to + 1;
  }
  return false;
}

// About 1.18 GB in 2,900 files over 60 folders: many small files (scans,
// notes), fewer of about a megabyte (statements), a few large ones.
uint64_t fill_library(const std::filesystem::path& library) {
  uint64_t x = 0x2545F4914F6CDD1Dull;
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  uint64_t total = 0;
  for (int i = 0; i < 2900; ++i) {
    uint64_t size = 0;
    if (i < 2300) {
      size = 8'000 + next() % 392'000;
    } else if (i < 2860) {
      size = 500'000 + next() % 1'000'000;
    } else {
      size = 2'000'000 + next() % 4'000'000;
    }
    const auto folder = library / ("folder-" + std::to_string(i % 60));
    std::filesystem::create_directories(folder);
    write_noise(folder / ("file-" + std::to_string(i) + ".pdf"), size, static_cast<uint64_t>(i) + 1);
    total += size;
  }
  return total;
}

// Makes one backup of the library under ROOT into DEST, in this fresh
// process: opening the database is part of it.
int backup_once(const std::filesystem::path& root, const std::filesystem::path& dest) {
  Setup s = open_setup(root);
  auto report = make_backup(s, dest);
  if (!report.ok()) {
    std::fprintf(stderr, "backup failed: %s\n", report.error().c_str());
    return 1;
  }
  return 0;
}

// Checks the backup at BACKUP made from ROOT, in this fresh process.
int check_once(const std::filesystem::path& root, const std::filesystem::path& backup) {
  Setup s = open_setup(root);
  auto checked = verify_backup(backup, s.key, s.data);
  if (!checked.ok()) {
    std::fprintf(stderr, "check failed: %s\n", checked.error().c_str());
    return 1;
  }
  return 0;
}

// The summary of one comparison: each side's median (min to max), wall and
// CPU, MB/s from the median wall, and the ratios ours / theirs.
void summarize(const SideBySide& r, double mb, const char* what, const char* ours, const char* theirs,
               const char* rate_goal, const char* ratio_goal) {
  auto line = [&](const std::string& label, const std::vector<double>& v, const char* unit, const std::string& after) {
    std::printf("  %-52s %s %s%s\n", (std::string(what) + ", " + label).c_str(), spread(v).c_str(), unit,
                after.c_str());
  };
  auto rate = [&](const std::vector<double>& v, const char* goal) {
    char text[64];
    std::snprintf(text, sizeof text, "  %6.0f MB/s%s", mb / median(v), goal);
    return std::string(text);
  };
  line(std::string(ours) + ", wall", r.ours_wall, "s", rate(r.ours_wall, rate_goal));
  line(std::string(ours) + ", CPU", r.ours_cpu, "s", "");
  line(std::string(theirs) + ", wall", r.theirs_wall, "s", rate(r.theirs_wall, ""));
  line(std::string(theirs) + ", CPU", r.theirs_cpu, "s", "");
  line("ours / theirs, wall", r.ratio_wall, "x", ratio_goal);
  line("ours / theirs, CPU", r.ratio_cpu, "x", "");
}

int compare(int rounds) {
  for (const char* tool : {"age", "age-keygen", "restic", "tar", "sync"}) {
    if (!on_path(tool)) {
      std::fprintf(stderr, "%s is missing; bench/backup-vs-age-restic installs it\n", tool);
      return 1;
    }
  }

  Setup s = make_setup("quillomere-backup-bench");
  const uint64_t total = fill_library(s.library);
  const double mb = static_cast<double>(total) / 1e6;
  // The children open the database themselves.
  s.conn.reset();
  const auto ours = s.root / "ours.quilbackup";
  const auto key = s.root / "age-key.txt";
  const auto theirs = s.root / "theirs.tar.age";
  const auto repo = s.root / "restic-repo";
  const auto recipient = s.root / "age-recipient.txt";
  // age-keygen tells the public key on its errors; the next line reads it from the key.
  run_process({"age-keygen", "-o", key.string()}, "", "/dev/null", "/dev/null");
  run_process({"age-keygen", "-y", key.string()}, "", recipient.string());
  ::setenv("RESTIC_PASSWORD", "benchmark", 1);
  ::setenv("RESTIC_REPOSITORY", repo.string().c_str(), 1);
  run_process({"restic", "init", "-q"}, "", "/dev/null");
  run_process({"restic", "backup", "-q", s.library.string()}, "", "/dev/null");

  auto ours_make = [&] {
    std::filesystem::remove(ours);
    return run_process({self_path(), "backup-once", s.root.string(), ours.string()}, "", "/dev/null");
  };
  auto theirs_make = [&] {
    std::filesystem::remove(theirs);
    Took took = run_pipeline(
        {{"tar", "-C", s.library.string(), "-cf", "-", "."}, {"age", "-R", recipient.string(), "-o", theirs.string()}},
        "", "/dev/null");
    took += run_process({"sync", theirs.string()}, "", "/dev/null");
    took += run_pipeline({{"age", "-d", "-i", key.string(), theirs.string()}, {"tar", "-tf", "-"}}, "", "/dev/null");
    return took;
  };
  auto ours_check = [&] {
    return run_process({self_path(), "check-once", s.root.string(), ours.string()}, "", "/dev/null");
  };
  auto theirs_check = [&] { return run_process({"restic", "check", "-q", "--read-data"}, "", "/dev/null"); };

  std::printf(
      "library: %.0f MB in 2,900 files; %s; backups on %u threads\n"
      "each side whole processes, timed from its start to the end of its last process (wall) and by wait4\n"
      "(CPU, user and system, with waited-for children):\n"
      "  making, ours:     backup_bench backup-once (opens the database; backup_make: copy, write, fsync,\n"
      "                    read back, prove)\n"
      "  making, theirs:   tar -c | age (two processes), sync FILE (fsync), age -d | tar -t (two processes)\n"
      "  checking, ours:   backup_bench check-once (opens the database; verify_backup)\n"
      "  checking, theirs: restic check --read-data\n",
      mb, cpus_label().c_str(), backup_worker_count());
  SideBySide making, checking;
  // Round 0 warms the page cache and the first allocations for both sides and is not counted.
  for (int round = 0; round <= rounds; ++round) {
    Took m_ours, m_theirs, c_ours, c_theirs;
    in_turn(round, m_ours, m_theirs, ours_make, theirs_make);
    in_turn(round, c_ours, c_theirs, ours_check, theirs_check);
    if (round == 0) continue;
    char head[48];
    std::snprintf(head, sizeof head, "  round %d (%s first): ", round, first_in(round));
    std::printf(
        "%smaking:   ours %.2f s wall %.2f s CPU, tar | age %.2f s wall %.2f s CPU, ours / theirs %.2fx wall "
        "%.2fx CPU\n",
        head, m_ours.wall, m_ours.cpu, m_theirs.wall, m_theirs.cpu, m_ours.wall / m_theirs.wall,
        m_ours.cpu / m_theirs.cpu);
    std::printf(
        "%*schecking: ours %.2f s wall %.2f s CPU, restic    %.2f s wall %.2f s CPU, ours / theirs %.2fx wall "
        "%.2fx CPU\n",
        static_cast<int>(std::strlen(head)), "", c_ours.wall, c_ours.cpu, c_theirs.wall, c_theirs.cpu,
        c_ours.wall / c_theirs.wall, c_ours.cpu / c_theirs.cpu);
    making.add(m_ours, m_theirs);
    checking.add(c_ours, c_theirs);
  }
  std::printf("  median (min to max) of %d rounds, alternating which side goes first:\n", rounds);
  summarize(making, mb, "making", "ours (backup_make)", "tar | age, fsync, age -d | tar -t", "",
            "  (goal: at most 1.0x)");
  summarize(checking, mb, "checking", "ours (verify_backup)", "restic check --read-data", " (goal: 800 MB/s)", "");
  std::filesystem::remove_all(s.root);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  pin_once(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "backup-once" && argc == 4) return backup_once(argv[2], argv[3]);
  if (mode == "check-once" && argc == 4) return check_once(argv[2], argv[3]);
  if (mode == "--peak-rss") return peak_rss();
  return compare(rounds_asked());
}
