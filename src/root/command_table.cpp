// The table of every command: each area adds its own.
#include "aliases/aliases_commands.h"
#include "app/dispatcher.h"
#include "backup/backup_commands.h"
#include "connect/connect_commands.h"
#include "documents/documents_commands.h"
#include "ledger/ledger_commands.h"
#include "library/library_commands.h"
#include "root/core_commands.h"
#include "sharing/sharing_commands.h"
#include "updates/updates.h"
#include "vault/vault_commands.h"

namespace quill {

// Each area receives the same table by reference and adds its own commands, as
// register_core_commands does with table.add. Without its call here an area's commands are absent
// from the returned table, so a new area needs a line here as well as its include.
CommandTable build_command_table() {
  CommandTable table;
  register_core_commands(table);
  register_vault_commands(table);
  register_connect_commands(table);
  register_update_commands(table);
  register_documents_commands(table);
  register_library_commands(table);
  register_ledger_commands(table);
  register_aliases_commands(table);
  register_backup_commands(table);
  register_sharing_commands(table);
  return table;
}

}  // namespace quill
