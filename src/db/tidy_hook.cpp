// The hook by which the areas above tidy what they derive from stored rows; see tidy_hook.h. A file of its own,
// since the database layer cannot include the areas built on it.
#include "db/tidy_hook.h"

#include "base/hook.h"

namespace quill {
namespace {

Hook<TidyHook>& installed() {
  static Hook<TidyHook> hook;
  return hook;
}

}  // namespace

void set_tidy_hook(TidyHook hook) {
  installed().set(std::move(hook));
}

Result<int64_t> run_tidy_hook(Connection& conn, std::string_view schema) {
  const TidyHook hook = installed().get();
  if (!hook) return int64_t{0};
  return hook(conn, schema);
}

}  // namespace quill
