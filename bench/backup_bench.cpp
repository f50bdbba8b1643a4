// Backup throughput and memory, measured on a Release build:
//
//   backup_bench              1 GiB library: making a backup (copy, write,
//                             fsync, read back and prove) beside
//                             `tar -c | openssl enc -chacha20` of the same
//                             folder in the same run, alternating rounds;
//                             then checking the backup (verify_backup).
//   backup_bench --peak-rss   a library holding one 2 GB file: makes one
//                             backup in this fresh process and prints the
//                             process's peak resident set (VmHWM).
//
// Folders go under $BENCH_DIR (default /tmp), removed afterwards.
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "backup/check.h"
#include "backup/make.h"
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

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--peak-rss") return peak_rss();

  Setup s = make_setup("quillomere-backup-bench");
  constexpr uint64_t kFileBytes = 128ull << 20;
  for (int i = 0; i < 8; ++i) write_noise(s.library / ("part-" + std::to_string(i) + ".bin"), kFileBytes, kFileBytes);
  const double gib = static_cast<double>(8 * kFileBytes);
  const auto ours = s.root / "ours.quilbackup";
  const std::string theirs = (s.root / "theirs.tar.chacha20").string();
  const std::string tar_cmd = "tar -C '" + s.library.string() +
                              "' -cf - . | openssl enc -chacha20 -pass pass:benchmark -pbkdf2 -out '" + theirs + "'";
  const std::string tar_sync_cmd = tar_cmd + " && sync '" + theirs + "'";

  std::vector<double> make_times, tar_times, tar_sync_times, check_times;
  for (int round = 0; round < 4; ++round) {
    std::filesystem::remove(ours);
    auto start = Clock::now();
    auto report = make_backup(s, ours);
    const double t = seconds_since(start);
    if (!report.ok()) {
      std::fprintf(stderr, "backup failed: %s\n", report.error().c_str());
      return 1;
    }
    start = Clock::now();
    if (std::system(tar_cmd.c_str()) != 0) return 1;
    const double t_tar = seconds_since(start);
    start = Clock::now();
    if (std::system(tar_sync_cmd.c_str()) != 0) return 1;
    const double t_tar_sync = seconds_since(start);
    start = Clock::now();
    auto checked = verify_backup(ours, s.key, s.data);
    const double t_check = seconds_since(start);
    if (!checked.ok()) return 1;
    if (round == 0) continue;  // warm-up: page cache, first allocation
    make_times.push_back(t);
    tar_times.push_back(t_tar);
    tar_sync_times.push_back(t_tar_sync);
    check_times.push_back(t_check);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double m = median(make_times), t = median(tar_times), ts = median(tar_sync_times), c = median(check_times);
  const double mb = gib / 1e6;
  std::printf("1 GiB library, median of %zu rounds\n", make_times.size());
  std::printf("  backup_make (copy, write, fsync, verify)   %6.2f s  %7.0f MB/s\n", m, mb / m);
  std::printf("  tar -c | openssl enc -chacha20             %6.2f s  %7.0f MB/s   ratio %.2fx\n", t, mb / t, t / m);
  std::printf("  tar -c | openssl enc -chacha20 && sync     %6.2f s  %7.0f MB/s   ratio %.2fx\n", ts, mb / ts, ts / m);
  std::printf("  backup check (verify_backup, one thread)   %6.2f s  %7.0f MB/s\n", c, mb / c);

  // The two primitives a check runs per byte, alone on one core, for scale on
  // a busy machine: opening sealed pieces, and SHA-256 of the plain bytes.
  {
    std::vector<unsigned char> plain(kPieceBytes, 0x5a), sealed(kPieceBytes + kTagBytes), back(kPieceBytes);
    unsigned char nonce[24] = {}, key[32] = {}, ad[41] = {};
    unsigned long long n = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data(), &n, plain.data(), plain.size(), ad, sizeof ad, nullptr,
                                               nonce, key);
    auto start = Clock::now();
    for (int i = 0; i < 1024; ++i) {
      if (crypto_aead_xchacha20poly1305_ietf_decrypt(back.data(), &n, nullptr, sealed.data(), sealed.size(), ad,
                                                     sizeof ad, nonce, key) != 0) {
        std::fprintf(stderr, "a sealed piece did not open\n");
        return 1;
      }
    }
    const double open_s = seconds_since(start);
    start = Clock::now();
    StreamHash hash;
    for (int i = 0; i < 1024; ++i) hash.update(plain);
    (void)hash.finish_hex();
    const double sha_s = seconds_since(start);
    std::printf("  for scale: XChaCha20-Poly1305 open %7.0f MB/s, SHA-256 %7.0f MB/s (one core)\n", mb / open_s,
                mb / sha_s);
  }
  s.conn.reset();
  std::filesystem::remove_all(s.root);
  return 0;
}
