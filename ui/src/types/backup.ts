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
  /** The passphrase and recovery key in force on this computer open it. */
  current_lock: boolean;
}

export interface RestorePrepared {
  made_at: string;
  /** An older backup of the records alone. */
  database_only: boolean;
  /** The file is the undo copy. */
  undo: boolean;
  adopt: boolean;
  /** An undo: the files made or changed since the restore that it moves to the trash first. */
  to_trash: number;
}

export interface RestoreApplied {
  made_at: string;
  undo: boolean;
  adopted: boolean;
  /** An undo: the files made or changed since the restore that it moved to the trash. */
  trashed: number;
}

/** What this run's start found of a restore the last run did not see to its end. */
export interface RestoreAtStart {
  /** Finished by the start; failed again and still waiting; or stopped before anything of it was done. */
  outcome: "finished" | "unfinished" | "stopped";
  made_at: string | null;
  /** It was the undo of the restore before it. */
  undo: boolean;
  /** Finished: another passphrase and recovery key now open Quillomere. */
  adopted: boolean;
  /** Stopped: an undo had given up the plan it undid, so the library is partly restored. */
  partly: boolean;
  /** Unfinished: why; stopped: the refusal, when there was one. */
  error: string | null;
  /** Finished undo: the files made or changed since the restore that the start moved to the trash. */
  trashed: number;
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
