#include "aliases/aliases_commands.h"

#include "aliases/contact_commands.h"
#include "aliases/contact_rule_commands.h"
#include "aliases/contact_rules.h"
#include "aliases/contact_tidy.h"
#include "app/command_binding.h"
#include "db/tidy_hook.h"
#include "documents/neighbours.h"
#include "ledger/ledger_list.h"

namespace quill {
namespace {

// The database's tidy after opening, and the rules' hook of statement storing.
void install_contact_rules_hook() {
  neighbours::set_contact_rules_hook([](Connection& conn) { return apply_contact_rules(conn); });
  set_tidy_hook([](Connection& conn, std::string_view schema) { return tidy_contact_lines(conn, schema); });
}

}  // namespace

void install_aliases_startup(StartupHooks&) {
  install_contact_rules_hook();
}

void register_aliases_commands(CommandTable& table) {
  install_contact_rules_hook();

  table.add("ledger_list", command(ledger_list));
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
