#include "db/tidy_hook.h"

#include <mutex>

namespace quill {
namespace {

std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}

TidyHook& installed() {
  static TidyHook hook;
  return hook;
}

}  // namespace

void set_tidy_hook(TidyHook hook) {
  std::lock_guard<std::mutex> hold(hook_mutex());
  installed() = std::move(hook);
}

Result<int64_t> run_tidy_hook(Connection& conn, std::string_view schema) {
  TidyHook hook;
  {
    std::lock_guard<std::mutex> hold(hook_mutex());
    hook = installed();
  }
  if (!hook) return int64_t{0};
  return hook(conn, schema);
}

}  // namespace quill
