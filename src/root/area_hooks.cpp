#include "root/area_hooks.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aliases/contact_rules.h"
#include "aliases/contact_tidy.h"
#include "aliases/shared_as.h"
#include "ledger/rules.h"

namespace quill {

AreaHooks build_area_hooks() {
  return AreaHooks{
      .tidy = TidyHook([](Connection& conn, std::string_view schema) { return tidy_contact_lines(conn, schema); }),
      .carry = RestoreCarry([](Connection& conn, std::string_view from, std::string_view into) {
        return carry_contacts_highest(conn, from, into);
      }),
      .neighbours =
          {
              .apply_category_rules = {"the category rules",
                                       [](Connection& conn,
                                          const std::optional<std::string>& document_id) -> Result<int64_t> {
                                         auto changed = apply_category_rules(conn, document_id);
                                         if (!changed.ok()) return changed.failure();
                                         return static_cast<int64_t>(*changed);
                                       }},
              .apply_contact_rules = {"the contact rules", [](Connection& conn) { return apply_contact_rules(conn); }},
              .shared_as_names = {"the shared-as names",
                                  [](Connection& conn, const std::vector<std::string>& descriptions)
                                      -> Result<std::map<std::string, std::string>> {
                                    auto names = shared_as_names(conn, descriptions);
                                    if (!names.ok()) return names.failure();
                                    return std::map<std::string, std::string>(names->begin(), names->end());
                                  }},
          },
  };
}

void manage_area_hooks(App& app) {
  AreaHooks hooks = build_area_hooks();
  app.manage<TidyHook>(std::move(hooks.tidy));
  app.manage<RestoreCarry>(std::move(hooks.carry));
  app.manage<Neighbours>(std::move(hooks.neighbours));
}

}  // namespace quill
