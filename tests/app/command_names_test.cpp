// Every command the table serves is one of the page's 113 names, spelled
// exactly; a command of an area that is not in this build is simply absent.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/dispatcher.h"

namespace quill {
namespace {

const std::set<std::string> kPageCommands = {"accounts_create",
                                             "accounts_list",
                                             "accounts_remove",
                                             "accounts_suggested_currencies",
                                             "accounts_update",
                                             "activity_recent",
                                             "app_about",
                                             "attachments_check",
                                             "attachments_link",
                                             "attachments_linked",
                                             "attachments_preview",
                                             "attachments_unlink",
                                             "autostart_set",
                                             "autostart_state",
                                             "backup_check",
                                             "backup_inspect",
                                             "backup_make",
                                             "backup_restore_apply",
                                             "backup_restore_cancel",
                                             "backup_restore_prepare",
                                             "backup_undo_copy",
                                             "categories_assign",
                                             "categories_create",
                                             "categories_list",
                                             "categories_remove",
                                             "categories_update",
                                             "connect_client",
                                             "connect_targets",
                                             "contacts_follow",
                                             "contacts_list",
                                             "contacts_nickname",
                                             "contacts_remove",
                                             "contacts_rule_add",
                                             "contacts_rule_matched",
                                             "contacts_rule_preview",
                                             "contacts_rule_remove",
                                             "contacts_share",
                                             "contacts_unname",
                                             "db_info",
                                             "document_types",
                                             "documents_account_suggestion",
                                             "documents_confirm",
                                             "documents_detail",
                                             "documents_discard",
                                             "documents_edit_row",
                                             "documents_list",
                                             "documents_read",
                                             "documents_remove_row",
                                             "documents_restore",
                                             "documents_search",
                                             "documents_set_account",
                                             "documents_set_type",
                                             "documents_unlock",
                                             "export_counts",
                                             "export_data",
                                             "idle_set",
                                             "idle_setting",
                                             "idle_touch",
                                             "ledger_list",
                                             "library_choose_root",
                                             "library_first_run",
                                             "library_forget",
                                             "library_import_file",
                                             "library_list_files",
                                             "library_new_note",
                                             "library_open",
                                             "library_read_text",
                                             "library_rename",
                                             "library_restore",
                                             "library_reveal",
                                             "library_root",
                                             "library_set_root",
                                             "library_trash",
                                             "library_trash_delete",
                                             "library_trash_empty",
                                             "library_trash_list",
                                             "library_write_text",
                                             "money_context",
                                             "queue_add",
                                             "queue_status",
                                             "reminders_announce",
                                             "reminders_complete",
                                             "reminders_create",
                                             "reminders_list",
                                             "reminders_remove",
                                             "rules_create",
                                             "rules_file",
                                             "rules_follow",
                                             "rules_list",
                                             "rules_matched",
                                             "rules_move",
                                             "rules_preview",
                                             "rules_remove",
                                             "sharing_answer",
                                             "sharing_bridge_problem",
                                             "sharing_clients",
                                             "sharing_disconnect",
                                             "sharing_history",
                                             "sharing_set_grant",
                                             "support_details",
                                             "support_forgot_passphrase",
                                             "updates_check",
                                             "updates_install",
                                             "vault_change_passphrase",
                                             "vault_judge",
                                             "vault_lock",
                                             "vault_protect",
                                             "vault_reset_passphrase",
                                             "vault_state",
                                             "vault_suggest",
                                             "vault_unlock",
                                             "vault_unlock_with_recovery",
                                             "vault_verify"};

TEST(CommandTable, ServesOnlyThePagesCommandNames) {
  ASSERT_EQ(kPageCommands.size(), 113u);
  const CommandTable table = build_command_table();
  for (const std::string& name : table.names()) {
    // Commands that exist only in a build made for end-to-end tests.
    if (name.rfind("automation_", 0) == 0) continue;
    EXPECT_TRUE(kPageCommands.contains(name)) << name;
    EXPECT_GE(name.size(), 7u);
    EXPECT_LE(name.size(), 29u);
  }
}

}  // namespace
}  // namespace quill
