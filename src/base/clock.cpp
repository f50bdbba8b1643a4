// The clock and random source, with the hooks tests use to pin them.
#include "base/clock.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <limits>

#include "base/system_error.h"
#include "base/time_text.h"

namespace quill {
namespace {

// Answers the time and random bytes through two process-wide hook slots, each empty until a scoped
// override fills it. now_seconds and random_bytes look at their slot first and turn to the system
// only when it is empty; unix_now and uuid_v4 build on those two, so they follow the hooks as
// well. The millisecond and nanosecond readers go straight to the system clock.
std::function<uint64_t()>& clock_hook() {
  static std::function<uint64_t()> hook;
  return hook;
}

std::function<bool(std::span<unsigned char>)>& random_hook() {
  static std::function<bool(std::span<unsigned char>)> hook;
  return hook;
}

// The system clock in whole `Unit`s since the epoch; 0 when it reads earlier.
template <class Unit>
uint64_t system_clock_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto count = std::chrono::duration_cast<Unit>(since).count();
  // A negative count cast to uint64_t would wrap to a huge time, so it becomes 0.
  return count < 0 ? 0 : static_cast<uint64_t>(count);
}

}  // namespace

uint64_t now_seconds() {
  if (clock_hook()) return clock_hook()();
  return system_clock_since_epoch<std::chrono::seconds>();
}

int64_t unix_now() {
  const uint64_t now = now_seconds();
  // Casting a larger value would turn it negative: a hook answering 2^63 gives 2^63 - 1 here.
  return now > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                          : static_cast<int64_t>(now);
}

uint64_t unix_millis_now() {
  return system_clock_since_epoch<std::chrono::milliseconds>();
}

int64_t unix_nanos_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Status random_bytes(std::span<unsigned char> out) {
  if (random_hook()) {
    if (random_hook()(out)) return Status::Ok();
    return fail("could not get randomness from the system: the random source failed");
  }
  // getrandom may fill less than asked, so `done` marks where to go on: 10 of 16 bytes leaves 6 to
  // fetch at offset 10. An empty span succeeds without a call.
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("could not get randomness from the system: ") + errno_text(errno));
    }
    done += static_cast<size_t>(n);
  }
  return Status::Ok();
}

std::string uuid_v4() {
  unsigned char b[16];
  if (Status s = random_bytes(b); !s.ok()) throw FatalFault(s.error());
  // Keeps the low four bits: 0xab becomes 0x4b, so the third group starts with 4.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  std::string hex;
  hex_text(b, hex);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

// Overrides nest: each keeps the hook it replaced, so they must be destroyed in reverse order.
TEST_ScopedClock::TEST_ScopedClock(std::function<uint64_t()> now) : previous_(std::move(clock_hook())) {
  clock_hook() = std::move(now);
}
TEST_ScopedClock::~TEST_ScopedClock() {
  clock_hook() = std::move(previous_);
}

TEST_ScopedRandom::TEST_ScopedRandom(std::function<bool(std::span<unsigned char>)> fill)
    : previous_(std::move(random_hook())) {
  random_hook() = std::move(fill);
}
TEST_ScopedRandom::~TEST_ScopedRandom() {
  random_hook() = std::move(previous_);
}

}  // namespace quill
