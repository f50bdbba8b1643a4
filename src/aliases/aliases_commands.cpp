// The shared-as area's commands and the hooks it fills in the areas below it; see aliases_commands.h. One file
// wires the area in, so what the lower areas call on the names is set up in one place.
#include "aliases/aliases_commands.h"

#include "aliases/contact_commands.h"
#include "aliases/contact_rule_commands.h"
#include "aliases/contact_rules.h"
#include "aliases/contact_tidy.h"
#include "aliases/shared_as.h"
#include "app/command_binding.h"
#include "backup/restore_carry.h"
#include "db/tidy_hook.h"
#include "documents/neighbours.h"

namespace quill {
namespace {

// The hooks of the areas below that call on the shared-as names: the
// database's tidy after opening or forgetting, the restore's carry of the
// highest contact number, and the rules' hook of statement storing and the
// names a statement's rows are shown with.
void install_hooks() {
  neighbours::set_contact_rules_hook([](Connection& conn) { return apply_contact_rules(conn); });
  neighbours::set_shared_as_names_hook(
      [](Connection& conn, const std::vector<std::string>& descriptions) -> Result<std::map<std::string, std::string>> {
        auto names = shared_as_names(conn, descriptions);
        if (!names.ok()) return names.failure();
        return std::map<std::string, std::string>(names->begin(), names->end());
      });
  set_tidy_hook([](Connection& conn, std::string_view schema) { return tidy_contact_lines(conn, schema); });
  set_restore_carry([](Connection& conn, std::string_view from, std::string_view into) {
    return carry_contacts_highest(conn, from, into);
  });
}

}  // namespace

void install_aliases_startup(StartupHooks&) {
  install_hooks();
}

void register_aliases_commands(CommandTable& table) {
  install_hooks();

  table.add("contacts_list", command(contacts_list));
  table.add("contacts_share", command(contacts_share, "descriptions", "contact", "phrase", "following"));
  table.add("contacts_follow", command(contacts_follow, "descriptions"));
  table.add("contacts_remove", command(contacts_remove, "id"));
  table.add("contacts_unname", command(contacts_unname, "descriptions"));
  table.add("contacts_nickname", command(contacts_nickname, "contact", "nickname"));
  table.add("contacts_rule_add", command(contacts_rule_add, "phrase", "contact"));
  table.add("contacts_rule_remove", command(contacts_rule_remove, "id"));
  table.add("contacts_rule_matched", command(contacts_rule_matched, "descriptions", "proposed"));
  table.add("contacts_rule_preview", command(contacts_rule_preview, "phrase", "descriptions"));
}

}  // namespace quill
