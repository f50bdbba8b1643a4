// The one way a failed system call becomes words. Every caller that reports an
// errno goes through errno_text, so the operating system's sentence is spelled
// in one place, and through system_failure, so the failure's kind is decided
// from the number and never from the sentence: no decision ever reads the
// words back.
//
// Thread safety: safe from any thread (strerror_r, no shared buffer).
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace quill {

// The operating system's own text for `err` ("No such file or directory").
std::string errno_text(int err);

// A failure whose sentence is the system's text for `err`, of the kind
// errno_code gives it.
Failure system_failure(int err);

// The same, after `context` and ": " ("could not open /x: No such file or
// directory").
Failure system_failure(std::string_view context, int err);

// The same for a standard library call's error code: a system or generic
// code is its errno (its text and kind as above); any other category keeps
// its own text, of the kind failed.
std::string error_code_text(const std::error_code& ec);
Failure system_failure(const std::error_code& ec);
Failure system_failure(std::string_view context, const std::error_code& ec);

}  // namespace quill
