// One operation per command of the core, typed from one map of argument and
// reply types, so a renamed command or argument fails to compile. Arguments go
// out under their camelCase keys; an absent optional value goes out as null.
// A reply the page never reads is typed `Unread`, so no screen comes to rely on it.
import { invoke } from "./platform/bridge";
import type * as T from "./types";

type None = Record<string, never>;

export interface Commands {
  // Application core
  db_info: { args: None; reply: T.DbInfo };
  app_about: { args: None; reply: T.About };
  support_details: { args: None; reply: string };
  support_forgot_passphrase: { args: None; reply: null };
  updates_check: { args: None; reply: T.UpdateCheck };
  /** Restarts the application on success, so it answers only with a failure. */
  updates_install: { args: None; reply: null };
  autostart_state: { args: None; reply: boolean };
  autostart_set: { args: { enabled: boolean }; reply: boolean };
  activity_recent: { args: { limit: number | null }; reply: T.ActionEntry[] };
  // Vault and lock
  vault_state: { args: None; reply: T.VaultState };
  /** Null when the passphrase is acceptable, else the sentence saying why not. */
  vault_judge: { args: { passphrase: string }; reply: string | null };
  idle_touch: { args: None; reply: null };
  idle_setting: { args: None; reply: T.IdleSetting };
  idle_set: { args: { minutes: number }; reply: null };
  /** The recovery key. */
  vault_protect: { args: { passphrase: string }; reply: string };
  vault_suggest: { args: { words: number }; reply: string };
  vault_unlock: { args: { passphrase: string }; reply: null };
  vault_unlock_with_recovery: { args: { recovery: string }; reply: null };
  vault_lock: { args: None; reply: null };
  vault_verify: { args: { passphrase: string }; reply: null };
  vault_change_passphrase: { args: { old: string; new: string }; reply: null };
  vault_reset_passphrase: { args: { recovery: string; new: string }; reply: null };
  // Library folder
  library_root: { args: None; reply: T.LibraryRoot };
  library_first_run: { args: None; reply: T.FirstRun };
  library_choose_root: { args: { path: string }; reply: T.Unread };
  /** The core has no such command: the call always fails. */
  library_forget_root: { args: None; reply: never };
  library_set_root: { args: { newRoot: string }; reply: T.Unread };
  library_list_files: { args: None; reply: T.LibraryFile[] };
  library_read_text: { args: { relative: string }; reply: string };
  library_write_text: { args: { relative: string; contents: string }; reply: null };
  /** The new library path. */
  library_rename: { args: { relative: string; newStem: string }; reply: string };
  /** The new note's library path. */
  library_new_note: { args: { title: string }; reply: string };
  library_import_file: {
    args: { source: string; onConflict: T.OnConflict | null; allowDuplicate: boolean };
    reply: T.ImportOutcome;
  };
  library_open: { args: { relative: string }; reply: null };
  library_reveal: { args: { relative: string }; reply: null };
  /** The new trash id, or "" when the file was already deleted with its figures kept. */
  library_trash: { args: { relative: string }; reply: string };
  library_trash_list: { args: None; reply: T.TrashEntry[] };
  library_restore: { args: { trashId: string }; reply: string };
  library_trash_delete: { args: { trashId: string; keepFigures: boolean }; reply: string };
  library_forget: { args: { relative: string }; reply: null };
  /** The number of entries deleted for good. */
  library_trash_empty: { args: None; reply: number };
  // Documents and reading queue
  documents_search: { args: { query: string | null }; reply: T.SearchResults };
  reminders_list: { args: None; reply: T.Reminder[] };
  reminders_create: { args: { title: string; dueAt: string; documentId: string | null }; reply: T.Reminder };
  reminders_complete: { args: { id: string }; reply: null };
  reminders_remove: { args: { id: string }; reply: null };
  /** True when the reminder was announced now. */
  reminders_announce: { args: { id: string }; reply: boolean };
  document_types: { args: None; reply: T.DocTypeInfo[] };
  documents_list: { args: None; reply: T.DocumentRow[] };
  /** Null when no live document has that path. */
  documents_detail: { args: { relative: string }; reply: T.DocumentDetail | null };
  documents_set_account: { args: { relative: string; accountId: string | null }; reply: null };
  documents_account_suggestion: { args: { relative: string }; reply: T.AccountSuggestion };
  /** The document's id. */
  documents_set_type: { args: { relative: string; docType: T.DocTypeKey }; reply: string };
  documents_unlock: { args: { relative: string; password: string }; reply: T.FiledDocument };
  documents_confirm: { args: { relative: string }; reply: null };
  documents_discard: { args: { relative: string }; reply: null };
  documents_restore: { args: { relative: string }; reply: T.FiledDocument };
  documents_edit_row: {
    args: {
      relative: string;
      position: number;
      occurredOn: string | null;
      description: string | null;
      amount: number;
      direction: T.Direction;
    };
    reply: null;
  };
  documents_remove_row: { args: { relative: string; position: number }; reply: null };
  queue_add: { args: { paths: string[] }; reply: T.QueueStatus };
  queue_status: { args: None; reply: T.QueueStatus };
  // Statement reading
  money_context: { args: None; reply: T.MoneyContext };
  // Ledger
  accounts_list: { args: None; reply: T.AccountRow[] };
  accounts_create: {
    args: { label: string; bank: string | null; accountNumber: string | null; currency: string };
    reply: T.AccountRow;
  };
  accounts_update: {
    args: { id: string; label: string; bank: string | null; accountNumber: string | null; currency: string };
    reply: T.AccountRow;
  };
  accounts_suggested_currencies: { args: None; reply: string[] };
  ledger_list: { args: None; reply: T.LedgerRow[] };
  attachments_check: { args: { sources: string[] }; reply: null };
  /** The links added. */
  attachments_link: { args: { relatives: string[]; transactionIds: string[] }; reply: number };
  attachments_unlink: { args: { relative: string; transactionId: string }; reply: T.Unread };
  /** The file's raw bytes. */
  attachments_preview: { args: { relative: string }; reply: Uint8Array };
  attachments_linked: { args: { relative: string }; reply: T.LinkedTransactions };
  categories_list: { args: None; reply: T.CategoryRow[] };
  categories_create: { args: { name: string; shared: boolean }; reply: T.CategoryRow };
  categories_update: { args: { id: string; name: string; shared: boolean }; reply: T.CategoryRow };
  categories_remove: { args: { id: string }; reply: null };
  /** The number of transactions changed. */
  categories_assign: { args: { transactionIds: string[]; categoryId: string | null }; reply: number };
  rules_list: { args: None; reply: T.RuleRow[] };
  rules_preview: { args: { phrase: string; transactionIds: string[] }; reply: T.RulePreview };
  rules_matched: { args: { transactionIds: string[]; proposed: string | null }; reply: T.RuleMatch[] };
  rules_file: {
    args: { filing: string[]; categoryId: string | null; phrase: string | null; following: string[] };
    reply: number;
  };
  rules_create: { args: { phrase: string; categoryId: string }; reply: number };
  rules_remove: { args: { id: string }; reply: number };
  rules_follow: { args: { transactionIds: string[] }; reply: number };
  // Shared-as names
  contacts_list: { args: None; reply: T.Contact[] };
  contacts_nickname: { args: { contact: string; nickname: string | null }; reply: null };
  contacts_unname: { args: { descriptions: string[] }; reply: number };
  /** The name the descriptions went under. */
  contacts_share: {
    args: { descriptions: string[]; contact: string | null; phrase: string | null; following: string[] };
    reply: string;
  };
  contacts_rule_add: { args: { phrase: string; contact: string }; reply: number };
  contacts_rule_remove: { args: { id: string }; reply: number };
  contacts_follow: { args: { descriptions: string[] }; reply: number };
  contacts_remove: { args: { id: string }; reply: number };
  contacts_rule_preview: { args: { phrase: string; descriptions: string[] }; reply: T.ContactRulePreview };
  contacts_rule_matched: { args: { descriptions: string[]; proposed: string | null }; reply: T.ContactRuleMatch[] };
  // AI sharing
  sharing_clients: { args: None; reply: T.AiClient[] };
  /** Null while the bridge serves its socket, else why it failed to start. */
  sharing_bridge_problem: { args: None; reply: string | null };
  sharing_answer: { args: { id: string; answer: T.Answer }; reply: null };
  sharing_history: { args: { clientId: string; limit: number | null }; reply: T.Disclosure[] };
  sharing_set_grant: {
    args: {
      clientId: string;
      tier: T.Tier;
      allAccounts: boolean;
      accountIds: string[];
      window: T.GrantWindow | null;
      duration: T.Duration;
      shareCategories: boolean;
    };
    reply: T.AiClient;
  };
  sharing_disconnect: { args: { clientId: string }; reply: null };
  // AI connections
  connect_targets: { args: None; reply: T.ConnectTarget[] };
  connect_client: { args: { key: T.ConnectTargetKey }; reply: T.Unread };
  // Backup, restore and export
  backup_make: { args: { destination: string; secret: string; recovery: boolean }; reply: T.BackupReport };
  backup_check: { args: { source: string; secret: string; recovery: boolean }; reply: T.BackupReport };
  backup_inspect: { args: { source: string }; reply: T.BackupInfo };
  backup_restore_prepare: { args: { source: string; secret: string; recovery: boolean }; reply: T.RestorePrepared };
  backup_restore_apply: { args: None; reply: T.RestoreApplied };
  backup_restore_cancel: { args: None; reply: null };
  /** The undo copy's path while it exists. */
  backup_undo_copy: { args: None; reply: string | null };
  export_counts: { args: None; reply: T.ExportCounts };
  export_data: { args: { folder: string; choices: T.Choices }; reply: T.ExportedFile[] };
}

/** The arguments of one command, as sent. */
export type Args<K extends keyof Commands> = Commands[K]["args"];
/** The reply of one command, as received. */
export type Reply<K extends keyof Commands> = Commands[K]["reply"];

/** Sends `name` with its arguments; the reply, or the core's sentence as the rejection. */
export function send<K extends keyof Commands>(name: K, args: Args<K>): Promise<Reply<K>> {
  return invoke<Reply<K>>(name, args as Record<string, unknown>);
}

// Every command once: a command added to or taken from the map and not here
// (or the other way round) fails to compile.
const everyCommand: { [K in keyof Commands]: null } = {
  db_info: null,
  app_about: null,
  support_details: null,
  support_forgot_passphrase: null,
  updates_check: null,
  updates_install: null,
  autostart_state: null,
  autostart_set: null,
  activity_recent: null,
  vault_state: null,
  vault_judge: null,
  idle_touch: null,
  idle_setting: null,
  idle_set: null,
  vault_protect: null,
  vault_suggest: null,
  vault_unlock: null,
  vault_unlock_with_recovery: null,
  vault_lock: null,
  vault_verify: null,
  vault_change_passphrase: null,
  vault_reset_passphrase: null,
  library_root: null,
  library_first_run: null,
  library_choose_root: null,
  library_forget_root: null,
  library_set_root: null,
  library_list_files: null,
  library_read_text: null,
  library_write_text: null,
  library_rename: null,
  library_new_note: null,
  library_import_file: null,
  library_open: null,
  library_reveal: null,
  library_trash: null,
  library_trash_list: null,
  library_restore: null,
  library_trash_delete: null,
  library_forget: null,
  library_trash_empty: null,
  documents_search: null,
  reminders_list: null,
  reminders_create: null,
  reminders_complete: null,
  reminders_remove: null,
  reminders_announce: null,
  document_types: null,
  documents_list: null,
  documents_detail: null,
  documents_set_account: null,
  documents_account_suggestion: null,
  documents_set_type: null,
  documents_unlock: null,
  documents_confirm: null,
  documents_discard: null,
  documents_restore: null,
  documents_edit_row: null,
  documents_remove_row: null,
  queue_add: null,
  queue_status: null,
  money_context: null,
  accounts_list: null,
  accounts_create: null,
  accounts_update: null,
  accounts_suggested_currencies: null,
  ledger_list: null,
  attachments_check: null,
  attachments_link: null,
  attachments_unlink: null,
  attachments_preview: null,
  attachments_linked: null,
  categories_list: null,
  categories_create: null,
  categories_update: null,
  categories_remove: null,
  categories_assign: null,
  rules_list: null,
  rules_preview: null,
  rules_matched: null,
  rules_file: null,
  rules_create: null,
  rules_remove: null,
  rules_follow: null,
  contacts_list: null,
  contacts_nickname: null,
  contacts_unname: null,
  contacts_share: null,
  contacts_rule_add: null,
  contacts_rule_remove: null,
  contacts_follow: null,
  contacts_remove: null,
  contacts_rule_preview: null,
  contacts_rule_matched: null,
  sharing_clients: null,
  sharing_bridge_problem: null,
  sharing_answer: null,
  sharing_history: null,
  sharing_set_grant: null,
  sharing_disconnect: null,
  connect_targets: null,
  connect_client: null,
  backup_make: null,
  backup_check: null,
  backup_inspect: null,
  backup_restore_prepare: null,
  backup_restore_apply: null,
  backup_restore_cancel: null,
  backup_undo_copy: null,
  export_counts: null,
  export_data: null,
};

/** The names of every command the interface invokes. */
export const commandNames = Object.keys(everyCommand) as (keyof Commands)[];
