#include "base/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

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
