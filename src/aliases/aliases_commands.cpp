// The shared-as area's commands and the hooks it fills in the areas below it; see aliases_commands.h. One file
// wires the area in, so what the lower areas call on the names is set up in one place.
#include "aliases/aliases_commands.h"

#include "aliases/contact_commands.h"
#include "aliases/contact_rule_commands.h"
#include "app/command_binding.h"

namespace quill {

void register_aliases_commands(CommandTable& table) {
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
