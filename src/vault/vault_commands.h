// The vault and idle commands of the page: vault_state, vault_protect,
// vault_unlock, vault_unlock_with_recovery, vault_verify, vault_lock,
// vault_change_passphrase, vault_reset_passphrase, vault_judge, vault_suggest,
// idle_touch, idle_setting and idle_set. None writes an action-log row.
// Every secret argument is moved into a SecretText as soon as it is read.
#pragma once

#include "app/dispatcher.h"

namespace quill {

void register_vault_commands(CommandTable& table);

}  // namespace quill
