// The one errno-to-text; see system_error.h. In one place, so a failure's kind comes from its number and no
// decision ever reads the words back.
#include "base/system_error.h"

#include <cstring>

namespace quill {

std::string errno_text(int err) {
  char buffer[256];
  // GNU strerror_r answers a pointer that may or may not be into `buffer`.
  return std::string(::strerror_r(err, buffer, sizeof buffer));
}

Failure system_failure(int err) {
  return fail(errno_text(err), errno_code(err));
}

Failure system_failure(std::string_view context, int err) {
  std::string message(context);
  message += ": ";
  message += errno_text(err);
  return fail(std::move(message), errno_code(err));
}

namespace {

bool is_errno(const std::error_code& ec) {
  return ec.category() == std::system_category() || ec.category() == std::generic_category();
}

}  // namespace

std::string error_code_text(const std::error_code& ec) {
  return is_errno(ec) ? errno_text(ec.value()) : ec.message();
}

Failure system_failure(const std::error_code& ec) {
  return fail(error_code_text(ec), is_errno(ec) ? errno_code(ec.value()) : ErrorCode::failed);
}

Failure system_failure(std::string_view context, const std::error_code& ec) {
  std::string message(context);
  message += ": ";
  Failure cause = system_failure(ec);
  message += cause.message;
  return fail(std::move(message), cause.code);
}

}  // namespace quill
