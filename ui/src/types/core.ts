// Records of the application core: the database's facts, the version, the
// update check and the action log.

export interface DbInfo {
  /** Full path of the database file. */
  path: string;
  schema_version: number;
  /** Live documents; null (or 0) when they cannot be counted. */
  documents: number | null;
}

export interface About {
  version: string;
}

export type UpdateCheck =
  | { state: "not_set_up" }
  | { state: "up_to_date" }
  | { state: "available"; version: string; notes: string | null };

export type ActionKind =
  | "import"
  | "write"
  | "trash"
  | "restore"
  | "replace"
  | "rename"
  | "backup"
  | "restore_backup"
  | "extract";

/** One row of `activity_recent`, newest first. */
export interface ActionEntry {
  id: string;
  /** Stored UTC time text. */
  at: string;
  action: ActionKind;
  /** Library-relative path. */
  target: string | null;
  detail: string | null;
}
