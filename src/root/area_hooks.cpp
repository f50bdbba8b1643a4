/*
 * Wraps functions of the contact, ledger, backup and document areas in lambdas, groups them in one
 * AreaHooks value and moves its members into the App, where each is found again by its type. The
 * one-argument manage_area_hooks builds the real set and passes it to the two-argument one, so
 * both install along the same path. Building runs none of the wrapped functions: the lambdas
 * capture nothing and work on the connection or App given at the call. Installing has to come
 * before the first lookup, which setup_app makes for UnlockHooks straight afterwards.
 */
#include "root/area_hooks.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aliases/contact_rules.h"
#include "aliases/contact_tidy.h"
#include "aliases/shared_as.h"
#include "backup/restore_prepare.h"
#include "documents/reading_queue.h"
#include "documents/reread.h"
#include "ledger/rules.h"

namespace quill {

AreaHooks build_area_hooks() {
  // Designated initialisers must follow the order in which the members are declared, here and in
  // the nested braces, so reordering the fields of a hook type means reordering them here too.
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
                                         // The count is cast to the hook's int64_t, so a failure
                                         // has to be handed on before the result is dereferenced.
                                         auto changed = apply_category_rules(conn, document_id);
                                         if (!changed.ok()) return changed.failure();
                                         return static_cast<int64_t>(*changed);
                                       }},
              .apply_contact_rules = {"the contact rules", [](Connection& conn) { return apply_contact_rules(conn); }},
              .shared_as_names = {"the shared-as names",
                                  [](Connection& conn, const std::vector<std::string>& descriptions)
                                      -> Result<std::map<std::string, std::string>> {
                                    // The hook promises a std::map, so the pairs are copied into
                                    // one and its callers need not know the container
                                    // shared_as_names answers with.
                                    auto names = shared_as_names(conn, descriptions);
                                    if (!names.ok()) return names.failure();
                                    return std::map<std::string, std::string>(names->begin(), names->end());
                                  }},
          },
      .unlock =
          {
              .reread_after_update = {"the re-reading of the library once the database opens",
                                      [](App& app) { documents_after_open(app); }},
              .cancel_prepared_restore = {"the drop of a prepared restore on a lock",
                                          [](App& app) { backup_restore_cancel(app); }},
          },
      .files_changed = FilesChangedHook([](App& app) { recheck_read_files(app); }),
  };
}

void manage_area_hooks(App& app) {
  manage_area_hooks(app, build_area_hooks());
}

void manage_area_hooks(App& app, AreaHooks hooks) {
  app.manage<TidyHook>(std::move(hooks.tidy));
  app.manage<RestoreCarry>(std::move(hooks.carry));
  app.manage<Neighbours>(std::move(hooks.neighbours));
  app.manage<UnlockHooks>(std::move(hooks.unlock));
  app.manage<FilesChangedHook>(std::move(hooks.files_changed));
}

}  // namespace quill
