// Records of backup, restore and export.

export interface BackupReport {
  /** Stored UTC time text. */
  made_at: string;
  app_version: string;
  schema_version: number;
  device: string | null;
  documents: number;
  files: number;
  in_trash: number;
  /** Library-relative paths that vanished while the backup was made. */
  missing: string[];
  bytes: number;
  /** Files a new backup could not hold (a name that is not valid text), odd bytes written as \xNN. */
  left_out: string[];
}

export interface BackupInfo {
  made_at: string;
  app_version: string;
}

export interface RestorePrepared {
  made_at: string;
  /** An older backup of the records alone. */
  database_only: boolean;
  /** The file is the undo copy. */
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

/** What `export_data` writes. */
export interface Choices {
  transactions: boolean;
  statements: boolean;
  activity: boolean;
  disclosures: boolean;
}

export interface ExportedFile {
  name: string;
  /** 0 for coverage.txt. */
  rows: number;
}
