// One operation per command of the core, typed from one map of argument and
// reply types, so a renamed command or argument fails to compile. Arguments go
// out under their camelCase keys; an absent optional value goes out as null.
// Replies whose shape the screens have not needed yet are typed as unknown.
import { invoke } from "./platform/bridge";
import type * as T from "./types";

export interface Commands {
  db_info: { args: Record<string, never>; reply: T.DbInfo };
  app_about: { args: Record<string, never>; reply: T.About };
  support_details: { args: Record<string, never>; reply: string };
  support_forgot_passphrase: { args: Record<string, never>; reply: null };
  updates_check: { args: Record<string, never>; reply: T.UpdateCheck };
  updates_install: { args: Record<string, never>; reply: null };
  autostart_state: { args: Record<string, never>; reply: boolean };
  autostart_set: { args: { enabled: boolean }; reply: boolean };
  activity_recent: { args: { limit: number | null }; reply: T.ActivityEntry[] };
  vault_state: { args: Record<string, never>; reply: T.VaultState };
  vault_judge: { args: { passphrase: string }; reply: unknown };
  idle_touch: { args: Record<string, never>; reply: null };
  idle_setting: { args: Record<string, never>; reply: T.IdleSetting };
  idle_set: { args: { minutes: number }; reply: unknown };
  vault_protect: { args: { passphrase: string }; reply: unknown };
  vault_suggest: { args: { words: number }; reply: unknown };
  vault_unlock: { args: { passphrase: string }; reply: unknown };
  vault_unlock_with_recovery: { args: { recovery: string }; reply: unknown };
  vault_lock: { args: Record<string, never>; reply: null };
  vault_verify: { args: { passphrase: string }; reply: unknown };
  vault_change_passphrase: { args: { old: string; new: string }; reply: unknown };
  vault_reset_passphrase: { args: { recovery: string; new: string }; reply: unknown };
  library_root: { args: Record<string, never>; reply: T.LibraryRoot };
  library_first_run: { args: Record<string, never>; reply: T.FirstRun };
  library_choose_root: { args: { path: string }; reply: unknown };
  library_forget_root: { args: Record<string, never>; reply: unknown };
  library_set_root: { args: { newRoot: string }; reply: unknown };
  library_list_files: { args: Record<string, never>; reply: T.LibraryFile[] };
  library_read_text: { args: { relative: string }; reply: string };
  library_write_text: { args: { relative: string; contents: string }; reply: unknown };
  library_rename: { args: { relative: string; newStem: string }; reply: unknown };
  library_new_note: { args: { title: string }; reply: unknown };
  library_import_file: { args: { source: string; onConflict: string | null; allowDuplicate: boolean }; reply: T.ImportOutcome };
  library_open: { args: { relative: string }; reply: unknown };
  library_reveal: { args: { relative: string }; reply: unknown };
  library_trash: { args: { relative: string }; reply: unknown };
  library_trash_list: { args: Record<string, never>; reply: T.TrashEntry[] };
  library_restore: { args: { trashId: string }; reply: unknown };
  library_trash_delete: { args: { trashId: string; keepFigures: boolean }; reply: unknown };
  library_forget: { args: { relative: string }; reply: unknown };
  library_trash_empty: { args: Record<string, never>; reply: unknown };
  documents_search: { args: { query: string }; reply: unknown };
  reminders_list: { args: Record<string, never>; reply: unknown };
  reminders_create: { args: { title: string; dueAt: string; documentId: string | null }; reply: unknown };
  reminders_complete: { args: { id: string }; reply: unknown };
  reminders_remove: { args: { id: string }; reply: unknown };
  reminders_announce: { args: { id: string }; reply: unknown };
  document_types: { args: Record<string, never>; reply: unknown };
  documents_list: { args: Record<string, never>; reply: unknown };
  documents_detail: { args: { relative: string }; reply: unknown };
  documents_set_account: { args: { relative: string; accountId: string }; reply: unknown };
  documents_account_suggestion: { args: { relative: string }; reply: unknown };
  documents_set_type: { args: { relative: string; docType: string }; reply: unknown };
  documents_unlock: { args: { relative: string; password: string }; reply: unknown };
  documents_confirm: { args: { relative: string }; reply: unknown };
  documents_discard: { args: { relative: string }; reply: unknown };
  documents_restore: { args: { relative: string }; reply: unknown };
  documents_edit_row: { args: { relative: string; position: number; occurredOn: string; description: string; amount: number; direction: string }; reply: unknown };
  documents_remove_row: { args: { relative: string; position: number }; reply: unknown };
  queue_add: { args: { paths: string[] }; reply: unknown };
  queue_status: { args: Record<string, never>; reply: unknown };
  money_context: { args: Record<string, never>; reply: unknown };
  accounts_list: { args: Record<string, never>; reply: unknown };
  accounts_create: { args: { label: string; bank: string; accountNumber: string; currency: string }; reply: unknown };
  accounts_update: { args: { id: string; label: string; bank: string; accountNumber: string; currency: string }; reply: unknown };
  accounts_suggested_currencies: { args: Record<string, never>; reply: unknown };
  ledger_list: { args: Record<string, never>; reply: unknown };
  attachments_check: { args: { sources: string[] }; reply: unknown };
  attachments_link: { args: { relatives: string[]; transactionIds: string[] }; reply: unknown };
  attachments_unlink: { args: { relative: string; transactionId: string }; reply: unknown };
  attachments_preview: { args: { relative: string }; reply: Uint8Array };
  attachments_linked: { args: { relative: string }; reply: unknown };
  categories_list: { args: Record<string, never>; reply: unknown };
  categories_create: { args: { name: string; shared: boolean }; reply: unknown };
  categories_update: { args: { id: string; name: string; shared: boolean }; reply: unknown };
  categories_remove: { args: { id: string }; reply: unknown };
  categories_assign: { args: { transactionIds: string[]; categoryId: string }; reply: unknown };
  rules_list: { args: Record<string, never>; reply: unknown };
  rules_preview: { args: { phrase: string; transactionIds: string[] }; reply: unknown };
  rules_matched: { args: { transactionIds: string[]; proposed: unknown }; reply: unknown };
  rules_file: { args: { filing: unknown; categoryId: string; phrase: string; following: boolean }; reply: unknown };
  rules_create: { args: { phrase: string; categoryId: string }; reply: unknown };
  rules_remove: { args: { id: string }; reply: unknown };
  rules_follow: { args: { transactionIds: string[] }; reply: unknown };
  contacts_list: { args: Record<string, never>; reply: unknown };
  contacts_nickname: { args: { contact: string; nickname: string }; reply: unknown };
  contacts_unname: { args: { descriptions: string[] }; reply: unknown };
  contacts_share: { args: { descriptions: string[]; contact: string; phrase: string; following: boolean }; reply: unknown };
  contacts_rule_add: { args: { phrase: string; contact: string }; reply: unknown };
  contacts_rule_remove: { args: { id: string }; reply: unknown };
  contacts_follow: { args: { descriptions: string[] }; reply: unknown };
  contacts_remove: { args: { id: string }; reply: unknown };
  contacts_rule_preview: { args: { phrase: string; descriptions: string[] }; reply: unknown };
  contacts_rule_matched: { args: { descriptions: string[]; proposed: unknown }; reply: unknown };
  sharing_clients: { args: Record<string, never>; reply: unknown };
  sharing_bridge_problem: { args: Record<string, never>; reply: string | null };
  sharing_answer: { args: { id: string; answer: "once" | "for_this_session" | "no" }; reply: null };
  sharing_history: { args: { clientId: string; limit: number | null }; reply: unknown };
  sharing_set_grant: { args: { clientId: string; tier: T.Tier; allAccounts: boolean; accountIds: string[]; window: T.GrantWindow | null; duration: T.Duration; shareCategories: boolean }; reply: unknown };
  sharing_disconnect: { args: { clientId: string }; reply: null };
  connect_targets: { args: Record<string, never>; reply: unknown };
  connect_client: { args: { key: string }; reply: unknown };
  backup_make: { args: { destination: string; secret: string; recovery: boolean }; reply: T.BackupReport };
  backup_check: { args: { source: string; secret: string; recovery: boolean }; reply: T.BackupReport };
  backup_inspect: { args: { source: string }; reply: T.BackupInfo };
  backup_restore_prepare: { args: { source: string; secret: string; recovery: boolean }; reply: T.RestorePrepared };
  backup_restore_apply: { args: Record<string, never>; reply: T.RestoreApplied };
  backup_restore_cancel: { args: Record<string, never>; reply: null };
  backup_undo_copy: { args: Record<string, never>; reply: string | null };
  export_counts: { args: Record<string, never>; reply: T.ExportCounts };
  export_data: { args: { folder: string; choices: T.Choices }; reply: T.ExportedFile[] };
}

/** Sends `name` with its arguments; the reply, or the core's sentence as the rejection. */
export function send<K extends keyof Commands>(name: K, args: Commands[K]["args"]): Promise<Commands[K]["reply"]> {
  return invoke<Commands[K]["reply"]>(name, args as Record<string, unknown>);
}

/** The names of every command the interface invokes. */
export const commandNames: (keyof Commands)[] = [
  "db_info",
  "app_about",
  "support_details",
  "support_forgot_passphrase",
  "updates_check",
  "updates_install",
  "autostart_state",
  "autostart_set",
  "activity_recent",
  "vault_state",
  "vault_judge",
  "idle_touch",
  "idle_setting",
  "idle_set",
  "vault_protect",
  "vault_suggest",
  "vault_unlock",
  "vault_unlock_with_recovery",
  "vault_lock",
  "vault_verify",
  "vault_change_passphrase",
  "vault_reset_passphrase",
  "library_root",
  "library_first_run",
  "library_choose_root",
  "library_forget_root",
  "library_set_root",
  "library_list_files",
  "library_read_text",
  "library_write_text",
  "library_rename",
  "library_new_note",
  "library_import_file",
  "library_open",
  "library_reveal",
  "library_trash",
  "library_trash_list",
  "library_restore",
  "library_trash_delete",
  "library_forget",
  "library_trash_empty",
  "documents_search",
  "reminders_list",
  "reminders_create",
  "reminders_complete",
  "reminders_remove",
  "reminders_announce",
  "document_types",
  "documents_list",
  "documents_detail",
  "documents_set_account",
  "documents_account_suggestion",
  "documents_set_type",
  "documents_unlock",
  "documents_confirm",
  "documents_discard",
  "documents_restore",
  "documents_edit_row",
  "documents_remove_row",
  "queue_add",
  "queue_status",
  "money_context",
  "accounts_list",
  "accounts_create",
  "accounts_update",
  "accounts_suggested_currencies",
  "ledger_list",
  "attachments_check",
  "attachments_link",
  "attachments_unlink",
  "attachments_preview",
  "attachments_linked",
  "categories_list",
  "categories_create",
  "categories_update",
  "categories_remove",
  "categories_assign",
  "rules_list",
  "rules_preview",
  "rules_matched",
  "rules_file",
  "rules_create",
  "rules_remove",
  "rules_follow",
  "contacts_list",
  "contacts_nickname",
  "contacts_unname",
  "contacts_share",
  "contacts_rule_add",
  "contacts_rule_remove",
  "contacts_follow",
  "contacts_remove",
  "contacts_rule_preview",
  "contacts_rule_matched",
  "sharing_clients",
  "sharing_bridge_problem",
  "sharing_answer",
  "sharing_history",
  "sharing_set_grant",
  "sharing_disconnect",
  "connect_targets",
  "connect_client",
  "backup_make",
  "backup_check",
  "backup_inspect",
  "backup_restore_prepare",
  "backup_restore_apply",
  "backup_restore_cancel",
  "backup_undo_copy",
  "export_counts",
  "export_data",
];
