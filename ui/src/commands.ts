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
  /** Asked before a folder is taken as the library's place; nothing is made. */
  library_check_root: { args: { path: string }; reply: T.RootCheck };
  library_choose_root: { args: { path: string }; reply: T.Unread };
  library_set_root: { args: { newRoot: string }; reply: T.Unread };
  library_list_files: { args: None; reply: T.LibraryFile[] };
  library_read_text: { args: { relative: string }; reply: string };
  library_write_text: { args: { relative: string; contents: string }; reply: null };
  library_write_copy: { args: { relative: string; contents: string }; reply: string };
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
  documents_read: { args: { relative: string }; reply: T.FiledDocument };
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
  /** The number of documents left with no account. */
  accounts_remove: { args: { id: string }; reply: number };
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
  /** The number of transactions whose category changed. */
  rules_move: { args: { id: string; categoryId: string }; reply: number };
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
  contacts_rule_add: { args: { phrase: string; contact: string }; reply: null };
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
  /** The question still waiting for an answer, as `sharing://asked` carried it, or null. */
  sharing_open_question: { args: None; reply: T.AskEvent | null };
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
  /** What this run's start found of an earlier restore, or null. */
  backup_restore_at_start: { args: None; reply: T.RestoreAtStart | null };
  export_counts: { args: None; reply: T.ExportCounts };
  export_data: { args: { folder: string; choices: T.Choices }; reply: T.ExportedFile[] };
}

/** The arguments of one command, as sent. */
export type Args<K extends keyof Commands> = Commands[K]["args"];
/** The reply of one command, as received. */
export type Reply<K extends keyof Commands> = Commands[K]["reply"];

/**
 * Sends `name` with its arguments; the reply, or the core's sentence as the
 * rejection. The operations of `api` below are built on it; screens and hooks
 * call those and never name a command or build an argument object themselves.
 */
export function send<K extends keyof Commands>(name: K, args: Args<K>): Promise<Reply<K>> {
  return invoke<Reply<K>>(name, args as Record<string, unknown>);
}


/** The fields of a grant that saving it sends; a whole `Grant` as read back is accepted as well. */
export type GrantChoice = Pick<
  T.Grant,
  "tier" | "all_accounts" | "account_ids" | "window" | "duration" | "share_categories"
>;

/** The corrected fields of a statement row, sent after the row's place. */
export interface RowCorrection {
  /** Year-month-day, or null to clear the date. */
  occurredOn: string | null;
  /** Null (or blank) clears the description. */
  description: string | null;
  /** Whole cents, never below zero. */
  amount: number;
  direction: T.Direction;
}

const noArguments = (): None => ({});

// How each operation's plain values become its command's argument object: the
// values in the command's argument order, absent optional values as null (or
// false for a yes/no), every key present. Typed against the map above, so this
// table holds every command exactly once and each object is the one its
// command reads.
const argumentsOf = {
  // Application core
  db_info: noArguments,
  app_about: noArguments,
  support_details: noArguments,
  support_forgot_passphrase: noArguments,
  updates_check: noArguments,
  updates_install: noArguments,
  autostart_state: noArguments,
  autostart_set: (enabled: boolean) => ({ enabled }),
  // The core's own default (the 200 newest) is the one the page wants.
  activity_recent: () => ({ limit: null }),
  // Vault and lock
  vault_state: noArguments,
  vault_judge: (passphrase: string) => ({ passphrase }),
  idle_touch: noArguments,
  idle_setting: noArguments,
  idle_set: (minutes: number) => ({ minutes }),
  vault_protect: (passphrase: string) => ({ passphrase }),
  vault_suggest: (words: number) => ({ words }),
  vault_unlock: (passphrase: string) => ({ passphrase }),
  vault_unlock_with_recovery: (recovery: string) => ({ recovery }),
  vault_lock: noArguments,
  vault_verify: (passphrase: string) => ({ passphrase }),
  vault_change_passphrase: (old: string, newPassphrase: string) => ({ old, new: newPassphrase }),
  vault_reset_passphrase: (recovery: string, newPassphrase: string) => ({ recovery, new: newPassphrase }),
  // Library folder
  library_root: noArguments,
  library_first_run: noArguments,
  library_check_root: (path: string) => ({ path }),
  library_choose_root: (path: string) => ({ path }),
  library_set_root: (newRoot: string) => ({ newRoot }),
  library_list_files: noArguments,
  library_read_text: (relative: string) => ({ relative }),
  library_write_text: (relative: string, contents: string) => ({ relative, contents }),
  library_write_copy: (relative: string, contents: string) => ({ relative, contents }),
  library_rename: (relative: string, newStem: string) => ({ relative, newStem }),
  library_new_note: (title: string) => ({ title }),
  library_import_file: (source: string, onConflict?: T.OnConflict | null, allowDuplicate?: boolean) => ({
    source,
    onConflict: onConflict ?? null,
    allowDuplicate: allowDuplicate ?? false,
  }),
  library_open: (relative: string) => ({ relative }),
  library_reveal: (relative: string) => ({ relative }),
  library_trash: (relative: string) => ({ relative }),
  library_trash_list: noArguments,
  library_restore: (trashId: string) => ({ trashId }),
  library_trash_delete: (trashId: string, keepFigures?: boolean) => ({ trashId, keepFigures: keepFigures ?? false }),
  library_forget: (relative: string) => ({ relative }),
  library_trash_empty: noArguments,
  // Documents and reading queue
  documents_search: (query: string | null) => ({ query }),
  reminders_list: noArguments,
  reminders_create: (title: string, dueAt: string, documentId?: string | null) => ({
    title,
    dueAt,
    documentId: documentId ?? null,
  }),
  reminders_complete: (id: string) => ({ id }),
  reminders_remove: (id: string) => ({ id }),
  reminders_announce: (id: string) => ({ id }),
  document_types: noArguments,
  documents_list: noArguments,
  documents_detail: (relative: string) => ({ relative }),
  documents_set_account: (relative: string, accountId: string | null) => ({ relative, accountId }),
  documents_account_suggestion: (relative: string) => ({ relative }),
  documents_set_type: (relative: string, docType: T.DocTypeKey) => ({ relative, docType }),
  documents_read: (relative: string) => ({ relative }),
  documents_unlock: (relative: string, password: string) => ({ relative, password }),
  documents_confirm: (relative: string) => ({ relative }),
  documents_discard: (relative: string) => ({ relative }),
  documents_restore: (relative: string) => ({ relative }),
  documents_edit_row: (relative: string, position: number, row: RowCorrection) => ({
    relative,
    position,
    occurredOn: row.occurredOn,
    description: row.description,
    amount: row.amount,
    direction: row.direction,
  }),
  documents_remove_row: (relative: string, position: number) => ({ relative, position }),
  queue_add: (paths: string[]) => ({ paths }),
  queue_status: noArguments,
  // Statement reading
  money_context: noArguments,
  // Ledger
  accounts_list: noArguments,
  accounts_create: (label: string, bank: string | null, accountNumber: string | null, currency: string) => ({
    label,
    bank,
    accountNumber,
    currency,
  }),
  accounts_update: (
    id: string,
    label: string,
    bank: string | null,
    accountNumber: string | null,
    currency: string,
  ) => ({ id, label, bank, accountNumber, currency }),
  accounts_remove: (id: string) => ({ id }),
  accounts_suggested_currencies: noArguments,
  ledger_list: noArguments,
  attachments_check: (sources: string[]) => ({ sources }),
  attachments_link: (relatives: string[], transactionIds: string[]) => ({ relatives, transactionIds }),
  attachments_unlink: (relative: string, transactionId: string) => ({ relative, transactionId }),
  attachments_preview: (relative: string) => ({ relative }),
  attachments_linked: (relative: string) => ({ relative }),
  categories_list: noArguments,
  categories_create: (name: string, shared: boolean) => ({ name, shared }),
  categories_update: (id: string, name: string, shared: boolean) => ({ id, name, shared }),
  categories_remove: (id: string) => ({ id }),
  categories_assign: (transactionIds: string[], categoryId: string | null) => ({ transactionIds, categoryId }),
  rules_list: noArguments,
  rules_preview: (phrase: string, transactionIds: string[]) => ({ phrase, transactionIds }),
  rules_matched: (transactionIds: string[], proposed: string | null) => ({ transactionIds, proposed }),
  rules_file: (filing: string[], categoryId: string | null, phrase: string | null, following: string[]) => ({
    filing,
    categoryId,
    phrase,
    following,
  }),
  rules_create: (phrase: string, categoryId: string) => ({ phrase, categoryId }),
  rules_move: (id: string, categoryId: string) => ({ id, categoryId }),
  rules_remove: (id: string) => ({ id }),
  rules_follow: (transactionIds: string[]) => ({ transactionIds }),
  // Shared-as names
  contacts_list: noArguments,
  contacts_nickname: (contact: string, nickname: string | null) => ({ contact, nickname }),
  contacts_unname: (descriptions: string[]) => ({ descriptions }),
  contacts_share: (descriptions: string[], contact: string | null, phrase: string | null, following: string[]) => ({
    descriptions,
    contact,
    phrase,
    following,
  }),
  contacts_rule_add: (phrase: string, contact: string) => ({ phrase, contact }),
  contacts_rule_remove: (id: string) => ({ id }),
  contacts_follow: (descriptions: string[]) => ({ descriptions }),
  contacts_remove: (id: string) => ({ id }),
  contacts_rule_preview: (phrase: string, descriptions: string[]) => ({ phrase, descriptions }),
  contacts_rule_matched: (descriptions: string[], proposed: string | null) => ({ descriptions, proposed }),
  // AI sharing
  sharing_clients: noArguments,
  sharing_bridge_problem: noArguments,
  sharing_answer: (id: string, answer: T.Answer) => ({ id, answer }),
  sharing_open_question: noArguments,
  // Left out, the core answers its own default (the 200 newest).
  sharing_history: (clientId: string, limit?: number | null) => ({ clientId, limit: limit ?? null }),
  // Only the fields the person sets go out; what the core works out
  // (`expires_at`, `status`) stays behind.
  sharing_set_grant: (clientId: string, grant: GrantChoice) => ({
    clientId,
    tier: grant.tier,
    allAccounts: grant.all_accounts,
    accountIds: grant.account_ids,
    window: grant.window,
    duration: grant.duration,
    shareCategories: grant.share_categories,
  }),
  sharing_disconnect: (clientId: string) => ({ clientId }),
  // AI connections
  connect_targets: noArguments,
  connect_client: (key: T.ConnectTargetKey) => ({ key }),
  // Backup, restore and export
  backup_make: (destination: string, secret: string, recovery: boolean) => ({ destination, secret, recovery }),
  backup_check: (source: string, secret: string, recovery: boolean) => ({ source, secret, recovery }),
  backup_inspect: (source: string) => ({ source }),
  backup_restore_prepare: (source: string, secret: string, recovery: boolean) => ({ source, secret, recovery }),
  backup_restore_apply: noArguments,
  backup_restore_cancel: noArguments,
  backup_undo_copy: noArguments,
  backup_restore_at_start: noArguments,
  export_counts: noArguments,
  export_data: (folder: string, choices: T.Choices) => ({ folder, choices }),
} satisfies { [K in keyof Commands]: (...values: never[]) => Args<K> };

type ArgumentsOf = typeof argumentsOf;

// `satisfies` lets an object carry a key its command does not read; this makes
// such a key, or a misspelt one beside the right one, fail to compile too,
// naming the command.
type StrayKeys = {
  [K in keyof Commands]: Exclude<keyof ReturnType<ArgumentsOf[K]>, keyof Args<K>> extends never ? true : K;
};
const noStrayKeys: { [K in keyof Commands]: true } = null as unknown as StrayKeys;
void noStrayKeys;

/** One operation per command: its plain values in, the reply out (or the error value as the rejection). */
export type Operations = {
  [K in keyof Commands]: (...values: Parameters<ArgumentsOf[K]>) => Promise<Reply<K>>;
};

/** The names of every command the interface invokes. */
export const commandNames = Object.keys(argumentsOf) as (keyof Commands)[];

function operation<K extends keyof Commands>(name: K): Operations[K] {
  const build = argumentsOf[name] as (...values: unknown[]) => Args<K>;
  return ((...values: unknown[]) => send(name, build(...values))) as Operations[K];
}

/**
 * The operations screens and hooks call, named after their commands:
 * `api.library_rename(relative, newStem)`. No retries, no time-outs, no
 * caching; the reply is handed on as it came.
 */
export const api = Object.fromEntries(commandNames.map((name) => [name, operation(name)])) as Operations;
