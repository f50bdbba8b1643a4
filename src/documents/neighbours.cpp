// The hooks by which the ledger and the shared-as names serve the documents area; see neighbours.h. A file of its
// own, since the documents area cannot include the areas built on it.
#include "documents/neighbours.h"

#include "base/hook.h"

namespace quill::neighbours {
namespace {

Hook<CategoryRulesHook>& category_hook() {
  static Hook<CategoryRulesHook> h;
  return h;
}
Hook<ContactRulesHook>& contact_hook() {
  static Hook<ContactRulesHook> h;
  return h;
}
Hook<SharedAsNamesHook>& shared_as_hook() {
  static Hook<SharedAsNamesHook> h;
  return h;
}

}  // namespace

void set_category_rules_hook(CategoryRulesHook hook) {
  category_hook().set(std::move(hook));
}

void set_contact_rules_hook(ContactRulesHook hook) {
  contact_hook().set(std::move(hook));
}

void set_shared_as_names_hook(SharedAsNamesHook hook) {
  shared_as_hook().set(std::move(hook));
}

Result<int64_t> apply_category_rules(Connection& conn, const std::optional<std::string>& document_id) {
  const CategoryRulesHook hook = category_hook().get();
  if (!hook) return int64_t{0};
  return hook(conn, document_id);
}

Result<int64_t> apply_contact_rules(Connection& conn) {
  const ContactRulesHook hook = contact_hook().get();
  if (!hook) return int64_t{0};
  return hook(conn);
}

Result<std::map<std::string, std::string>> shared_as_names(Connection& conn,
                                                           const std::vector<std::string>& descriptions) {
  const SharedAsNamesHook hook = shared_as_hook().get();
  if (!hook) return std::map<std::string, std::string>();
  return hook(conn, descriptions);
}

}  // namespace quill::neighbours
