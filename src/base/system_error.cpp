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

}  // namespace quill
