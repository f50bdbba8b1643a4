// Backup speed and memory, measured on a Release build (bench/backup-vs-age-restic
// builds it, installs the other tools and runs it):
//
//   backup_bench              a library of about 1.18 GB in 2,900 files of
//                             mixed sizes: making a backup (copy, write, fsync,
//                             read back and prove) beside `tar -c | age` of the
//                             same folder with an fsync and a read-back
//                             (`age -d | tar -t`), alternating rounds; then
//                             checking the backup (verify_backup) beside
//                             `restic check --read-data` of a restic
//                             repository holding the same folder.
//   backup_bench --peak-rss   a library holding one 2 GB file: makes one
//                             backup in this fresh process and prints the
//                             process's peak resident set (VmHWM).
//
// Folders go under $BENCH_DIR (default /tmp), removed afterwards.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "backup/check.h"
#include "backup/format.h"
#include "backup/make.h"
#include "backup/read_pipeline.h"
#include "backup/writer.h"
#include "bench_files.h"
#include "db/database.h"
#include "db/open.h"
#include "library/granted_folder.h"
#include "vault/key_wrap.h"
#include "vault/vault_file.h"

using namespace quill;
using quill::bench::write_noise;

namespace {

using Clock = std::chrono::steady_clock;

struct Setup {
  std::filesystem::path root;
  std::filesystem::path data;
  std::filesystem::path library;
  DatabaseKey key;
  nlohmann::ordered_json vault;
  std::optional<Connection> conn;
};

Setup make_setup(const char* name) {
  Setup s;
  const char* base = std::getenv("BENCH_DIR");
  s.root = std::filesystem::path(base ? base : "/tmp") / name;
  std::filesystem::remove_all(s.root);
  s.data = s.root / "data";
  s.library = s.root / "library";
  std::filesystem::create_directories(s.data);
  std::filesystem::create_directories(s.library);
  for (size_t i = 0; i < 32; ++i) s.key[i] = static_cast<unsigned char>(i * 13 + 7);
  auto conn = open_and_migrate_at(s.data / "quillomere.db", &s.key);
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

Result<BackupReport> make_backup(Setup& s, const std::filesystem::path& dest) {
  auto folder = grant_folder("library", s.library);
  if (!folder.ok()) return folder.failure();
  auto source = copy_database_for_backup(*s.conn, s.data, *folder, nullptr);
  if (!source.ok()) return source.failure();
  return write_backup(std::move(*source), s.vault, s.key, dest, device_name(), s.data);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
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

// Runs a shell command; ends the program when it fails, since a comparison
// with a tool that did not run measures nothing.
void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

std::string quoted(const std::filesystem::path& p) {
  return "'" + p.string() + "'";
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--peak-rss") return peak_rss();
  for (const char* tool : {"age", "age-keygen", "restic", "tar"}) {
    if (std::system(("command -v " + std::string(tool) + " >/dev/null").c_str()) != 0) {
      std::fprintf(stderr, "%s is missing; bench/backup-vs-age-restic installs it\n", tool);
      return 1;
    }
  }

  Setup s = make_setup("quillomere-backup-bench");
  const uint64_t total = fill_library(s.library);
  const double mb = static_cast<double>(total) / 1e6;
  const auto ours = s.root / "ours.quilbackup";
  const auto key = s.root / "age-key.txt";
  const auto theirs = s.root / "theirs.tar.age";
  const auto repo = s.root / "restic-repo";
  const auto recipient = s.root / "age-recipient.txt";
  run("age-keygen -o " + quoted(key) + " 2>/dev/null && age-keygen -y " + quoted(key) + " > " + quoted(recipient));
  const std::string age_cmd = "tar -C " + quoted(s.library) + " -cf - . | age -R " + quoted(recipient) + " -o " +
                              quoted(theirs) + " && sync " + quoted(theirs) + " && age -d -i " + quoted(key) + " " +
                              quoted(theirs) + " | tar -tf - >/dev/null";
  const std::string restic_env = "RESTIC_PASSWORD=benchmark RESTIC_REPOSITORY=" + quoted(repo) + " ";
  run(restic_env + "restic init -q >/dev/null");
  run(restic_env + "restic backup -q " + quoted(s.library) + " >/dev/null");
  const std::string restic_check = restic_env + "restic check -q --read-data >/dev/null";

  std::vector<double> make_times, age_times, check_times, restic_times;
  for (int round = 0; round < 4; ++round) {
    std::filesystem::remove(ours);
    auto start = Clock::now();
    auto report = make_backup(s, ours);
    const double t_make = seconds_since(start);
    if (!report.ok()) {
      std::fprintf(stderr, "backup failed: %s\n", report.error().c_str());
      return 1;
    }
    start = Clock::now();
    run(age_cmd);
    const double t_age = seconds_since(start);
    start = Clock::now();
    auto checked = verify_backup(ours, s.key, s.data);
    const double t_check = seconds_since(start);
    if (!checked.ok()) {
      std::fprintf(stderr, "check failed: %s\n", checked.error().c_str());
      return 1;
    }
    start = Clock::now();
    run(restic_check);
    const double t_restic = seconds_since(start);
    if (round == 0) continue;  // warm-up: page cache, first allocation
    make_times.push_back(t_make);
    age_times.push_back(t_age);
    check_times.push_back(t_check);
    restic_times.push_back(t_restic);
  }
  const double m = median(make_times), a = median(age_times), c = median(check_times), r = median(restic_times);
  std::printf("library: %.0f MB in 2,900 files; median of %zu rounds on %u threads\n", mb, make_times.size(),
              backup_worker_count());
  std::printf("  backup_make (copy, write, fsync, read back, prove)   %6.2f s  %7.0f MB/s\n", m, mb / m);
  std::printf("  tar | age, fsync, age -d | tar -t                    %6.2f s  %7.0f MB/s\n", a, mb / a);
  std::printf("  making: %.2fx the time of tar | age (goal: at most 1.0x)\n", m / a);
  std::printf("  backup check (verify_backup)                         %6.2f s  %7.0f MB/s (goal: 800 MB/s)\n", c,
              mb / c);
  std::printf("  restic check --read-data                             %6.2f s  %7.0f MB/s\n", r, mb / r);
  std::printf("  checking: %.2fx the speed of restic check --read-data\n", r / c);
  s.conn.reset();
  std::filesystem::remove_all(s.root);
  return 0;
}
