#include "base/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <system_error>

namespace quill {
namespace {

TEST(SystemError, TheSystemsTextWithItsKind) {
  struct Case {
    int err;
    ErrorCode code;
  } cases[] = {{ENOENT, ErrorCode::failed}, {ENOSPC, ErrorCode::no_room}, {EDQUOT, ErrorCode::no_room}};
  for (const Case& c : cases) {
    const std::string text = std::strerror(c.err);
    EXPECT_EQ(errno_text(c.err), text);
    Failure bare = system_failure(c.err);
    EXPECT_EQ(bare.message, text);
    EXPECT_EQ(bare.code, c.code);
    Failure said = system_failure("could not open /x", c.err);
    EXPECT_EQ(said.message, "could not open /x: " + text);
    EXPECT_EQ(said.code, c.code);
  }
  // A number the system has no name for reads as the system words it
  // ("Unknown error 99999"), not as an empty or a stale buffer.
  EXPECT_EQ(errno_text(99999), std::strerror(99999));
}

// A standard library call's code reads as the errno it carries, whichever of
// the two errno categories it came in; a code of another category keeps its
// own words and is of no particular kind.
TEST(SystemError, AStandardCodeIsItsErrno) {
  for (const std::error_code& ec :
       {std::error_code(ENOSPC, std::system_category()), std::make_error_code(std::errc::no_space_on_device)}) {
    EXPECT_EQ(error_code_text(ec), std::strerror(ENOSPC));
    EXPECT_EQ(system_failure(ec).code, ErrorCode::no_room);
    Failure said = system_failure("could not write /x", ec);
    EXPECT_EQ(said.message, std::string("could not write /x: ") + std::strerror(ENOSPC));
    EXPECT_EQ(said.code, ErrorCode::no_room);
  }
  const std::error_code missing(ENOENT, std::generic_category());
  EXPECT_EQ(system_failure(missing).message, std::strerror(ENOENT));
  EXPECT_EQ(system_failure(missing).code, ErrorCode::failed);
  // future_category numbers are not errnos: 4 is no_state there, EINTR here.
  const std::error_code other = std::make_error_code(std::future_errc::no_state);
  EXPECT_EQ(system_failure(other).message, other.message());
  EXPECT_EQ(system_failure(other).code, ErrorCode::failed);
}

// A wrapper words a lower failure after its own context and keeps its kind:
// a full drive met deep down is still a full drive to whoever words it last.
TEST(SystemError, AWrappedFailureKeepsItsKind) {
  Failure inner = wrapped("could not finish the restore", system_failure("could not sync /x", ENOSPC));
  EXPECT_EQ(inner.message, std::string("could not finish the restore: could not sync /x: ") + std::strerror(ENOSPC));
  EXPECT_EQ(inner.code, ErrorCode::no_room);
  EXPECT_EQ(wrapped("could not read a.toml", fail("no such key", ErrorCode::not_found)).code, ErrorCode::not_found);
}

// The kinds only the core decides on reach the page as the name they had
// before they were told apart; the others keep their own names.
TEST(SystemError, ThePageHearsTheNamesItAlwaysHeard) {
  struct Case {
    ErrorCode code;
    const char* name;
  } cases[] = {
      {ErrorCode::failed, "failed"},
      {ErrorCode::locked, "locked"},
      {ErrorCode::busy, "busy"},
      {ErrorCode::not_found, "not_found"},
      {ErrorCode::invalid, "invalid"},
      {ErrorCode::damaged, "damaged"},
      {ErrorCode::io, "io"},
      {ErrorCode::no_room, "no_room"},
      {ErrorCode::out_of_memory, "failed"},
      {ErrorCode::conflict, "failed"},
      {ErrorCode::outside, "failed"},
      {ErrorCode::not_a_file, "failed"},
      {ErrorCode::is_folder, "failed"},
      {ErrorCode::missing, "failed"},
      {ErrorCode::not_allowed, "failed"},
      {ErrorCode::not_a_backup, "failed"},
      {ErrorCode::newer, "failed"},
      {ErrorCode::wrong_secret, "failed"},
      {ErrorCode::throttled, "failed"},
  };
  for (const Case& c : cases) EXPECT_STREQ(error_code_name(c.code), c.name);
}

}  // namespace
}  // namespace quill
