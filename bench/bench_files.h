// Files the benchmarks fill their libraries with. Header only: every
// bench/*_bench.cpp is its own program, so shared helpers live in headers.
// Thread safety: the functions hold no state; two calls may write different
// files at once.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace quill::bench {

// Fills `path` with `bytes` of incompressible data drawn from `seed`, and
// flushes it to disk so that no write-back of it lands inside a timed round.
// Ends the program if the file cannot be written: a bench on a half-written
// library measures nothing.
inline void write_noise(const std::filesystem::path& path, uint64_t bytes, uint64_t seed) {
  std::vector<uint64_t> block(1 << 17);
  uint64_t x = 0x9e3779b97f4a7c15ull ^ seed;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "could not create %s\n", path.c_str());
    std::exit(1);
  }
  for (uint64_t done = 0; done < bytes;) {
    for (auto& w : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      w = x;
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes - done, block.size() * 8));
    if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) {
      std::fprintf(stderr, "could not write %s\n", path.c_str());
      std::exit(1);
    }
    done += n;
  }
  ::fsync(fd);
  ::close(fd);
}

}  // namespace quill::bench
