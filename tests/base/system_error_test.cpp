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
  // A number the system has no name for still reads as a sentence.
  EXPECT_FALSE(errno_text(99999).empty());
}

}  // namespace
}  // namespace quill
