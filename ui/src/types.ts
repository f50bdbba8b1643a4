// The records the core answers with, as the page reads them (snake_case fields).

export type ChangeTopic = "files" | "documents" | "accounts" | "reminders" | "sharing" | "lock";

export interface About {
  version: string;
}

export interface DbInfo {
  path: string;
  schema_version: number;
  documents: number | null;
}

export type UpdateCheck =
  | { state: "not_set_up" }
  | { state: "up_to_date" }
  | { state: "available"; version: string; notes: string | null };

export interface ActivityEntry {
  id: string;
  at: string;
  action: "import" | "write" | "trash" | "restore" | "replace" | "rename" | "backup" | "restore_backup" | "extract";
  target: string | null;
  detail: string | null;
}

export interface VaultState {
  protected: boolean;
  unlocked: boolean;
  waiting: number | null;
}

export interface IdleSetting {
  minutes: number;
}

export type CloudProvider = "OneDrive" | "Dropbox" | "Google Drive" | "iCloud Drive" | "Nextcloud" | "pCloud";

export interface FirstRun {
  chosen: boolean;
  proposed: string;
  cloud_provider: CloudProvider | null;
}

export interface LibraryRoot {
  path: string;
  cloud_provider: CloudProvider | null;
}

export interface LibraryFile {
  path: string;
  name: string;
  size: number;
  modified: number | null;
  added: number | null;
  file_deleted_at: string | null;
  missing: boolean;
}

export type ImportOutcome =
  | { status: "imported"; name: string }
  | { status: "skipped"; name: string }
  | { status: "conflict"; name: string }
  | { status: "duplicate"; name: string; existing: string };

export interface TrashEntry {
  id: string;
  original_name: string;
}

export interface QueueProgress {
  path: string;
  filed: boolean;
  remaining: number;
  error: string | null;
}

export interface AskEvent {
  id: string;
  ai: string;
  program: string | null;
  wants: string;
  within: string;
  deadline_ms: number;
}

export type Tier = "nothing" | "summaries" | "amounts" | "alias" | "real";
export type Duration = "ask" | "session" | "days_7" | "until_off";

export interface GrantWindow {
  count: number;
  unit: "day" | "week" | "month";
}

export interface BackupReport {
  made_at: string;
  app_version: string;
  schema_version: number;
  device: string | null;
  documents: number;
  files: number;
  in_trash: number;
  missing: string[];
  bytes: number;
}

export interface BackupInfo {
  made_at: string;
  app_version: string;
}

export interface RestorePrepared {
  made_at: string;
  database_only: boolean;
  undo: boolean;
  adopt: boolean;
}

export interface RestoreApplied {
  made_at: string;
  undo: boolean;
  adopted: boolean;
}

export interface ExportCounts {
  transactions: number;
  statements: number;
  activity: number;
  disclosures: number;
}

export interface Choices {
  transactions: boolean;
  statements: boolean;
  activity: boolean;
  disclosures: boolean;
}

export interface ExportedFile {
  name: string;
  rows: number;
}
