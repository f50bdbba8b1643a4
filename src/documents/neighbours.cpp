#include "documents/neighbours.h"

#include <mutex>

namespace quill::neighbours {
namespace {

std::mutex& hooks_mutex() {
  static std::mutex m;
  return m;
}
CategoryRulesHook& category_hook() {
  static CategoryRulesHook h;
  return h;
}
ContactRulesHook& contact_hook() {
  static ContactRulesHook h;
  return h;
}
SharedAsNamesHook& shared_as_hook() {
  static SharedAsNamesHook h;
  return h;
}

}  // namespace

void set_category_rules_hook(CategoryRulesHook hook) {
  std::lock_guard<std::mutex> hold(hooks_mutex());
  category_hook() = std::move(hook);
}

void set_contact_rules_hook(ContactRulesHook hook) {
  std::lock_guard<std::mutex> hold(hooks_mutex());
  contact_hook() = std::move(hook);
}

void set_shared_as_names_hook(SharedAsNamesHook hook) {
  std::lock_guard<std::mutex> hold(hooks_mutex());
  shared_as_hook() = std::move(hook);
}

Result<int64_t> apply_category_rules(Connection& conn, const std::optional<std::string>& document_id) {
  CategoryRulesHook hook;
  {
    std::lock_guard<std::mutex> hold(hooks_mutex());
    hook = category_hook();
  }
  if (!hook) return int64_t{0};
  return hook(conn, document_id);
}

Result<int64_t> apply_contact_rules(Connection& conn) {
  ContactRulesHook hook;
  {
    std::lock_guard<std::mutex> hold(hooks_mutex());
    hook = contact_hook();
  }
  if (!hook) return int64_t{0};
  return hook(conn);
}

Result<std::map<std::string, std::string>> shared_as_names(Connection& conn,
                                                           const std::vector<std::string>& descriptions) {
  SharedAsNamesHook hook;
  {
    std::lock_guard<std::mutex> hold(hooks_mutex());
    hook = shared_as_hook();
  }
  if (!hook) return std::map<std::string, std::string>();
  return hook(conn, descriptions);
}

}  // namespace quill::neighbours
