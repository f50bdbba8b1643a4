// The system clock and the system random source, each behind one process-wide
// hook so that tests can pin time and randomness. Production code never sets
// the hooks; tests use the TEST_ scoped overrides below.
//
// Thread safety: the readers may be called from any thread. The overrides are
// meant for single-threaded test set-up and must outlive every reader.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/result.h"

namespace quill {

// Whole seconds since 1970-01-01T00:00:00Z; 0 when the clock reads earlier.
uint64_t now_seconds();

// now_seconds() as a signed number, for arithmetic with stored times that may
// lie either side of it; saturates at the largest int64_t.
int64_t unix_now();

// Milliseconds since 1970-01-01T00:00:00Z from the system clock itself, never
// from the test hook: it stamps names and measures waits against other
// processes, which a pinned clock would stall. 0 when the clock reads earlier.
uint64_t unix_millis_now();

// Nanoseconds since 1970-01-01T00:00:00Z from the system clock itself, as
// unix_millis_now: for comparing with the times the file system stamps.
int64_t unix_nanos_now();

// Fills `out` from the system random source (getrandom(2)).
// On failure answers "could not get randomness from the system: {}".
Status random_bytes(std::span<unsigned char> out);

// A fresh UUID version 4: 36 lower-case hexadecimal characters with hyphens.
// A failing random source is a fatal fault here: row ids cannot be done without.
std::string uuid_v4();

// Test hooks. While one lives, the readers above answer from it.
class TEST_ScopedClock {
 public:
  explicit TEST_ScopedClock(std::function<uint64_t()> now);
  ~TEST_ScopedClock();
  TEST_ScopedClock(const TEST_ScopedClock&) = delete;
  TEST_ScopedClock& operator=(const TEST_ScopedClock&) = delete;

 private:
  std::function<uint64_t()> previous_;
};

class TEST_ScopedRandom {
 public:
  // `fill` answers false to simulate a failing random source.
  explicit TEST_ScopedRandom(std::function<bool(std::span<unsigned char>)> fill);
  ~TEST_ScopedRandom();
  TEST_ScopedRandom(const TEST_ScopedRandom&) = delete;
  TEST_ScopedRandom& operator=(const TEST_ScopedRandom&) = delete;

 private:
  std::function<bool(std::span<unsigned char>)> previous_;
};

}  // namespace quill
