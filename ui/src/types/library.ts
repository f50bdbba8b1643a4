// Records of the library folder: its root, its files and its trash.

export type CloudProvider = "OneDrive" | "Dropbox" | "Google Drive" | "iCloud Drive" | "Nextcloud" | "pCloud";

export interface FirstRun {
  /** A library folder was saved before. */
  chosen: boolean;
  /** The saved folder, else the default one. */
  proposed: string;
  cloud_provider: CloudProvider | null;
  /** The saved folder is not there any more. */
  missing: boolean;
  /** Records already exist on this computer (a passphrase, or documents read before). */
  records: boolean;
  /** The records name files and the proposed folder holds none of them (false while the records are locked). */
  holds_none: boolean;
}

/** What a folder offered as the library's place holds of the records' files. */
export interface RootCheck {
  /** The records name files and the folder holds none of them. */
  holds_none: boolean;
}

export interface LibraryRoot {
  path: string;
  cloud_provider: CloudProvider | null;
}

/** One row of `library_list_files`; a row with `file_deleted_at` set or `missing` true has no file. */
export interface LibraryFile {
  /** Library-relative, "/" between parts: the key of a file everywhere. */
  path: string;
  name: string;
  /** Bytes. */
  size: number;
  /** Milliseconds since the Unix epoch. */
  modified: number | null;
  /** Milliseconds since the Unix epoch. */
  added: number | null;
  /** Time text: the file was deleted for good and its figures kept. */
  file_deleted_at: string | null;
  /** A live document whose file is no longer on disk. */
  missing: boolean;
}

/** What `library_import_file` does when the name is taken; null counts as "ask". */
export type OnConflict = "ask" | "keep_both" | "replace" | "skip";

export type ImportOutcome =
  | { status: "imported"; name: string }
  | { status: "skipped"; name: string }
  | { status: "conflict"; name: string }
  | { status: "duplicate"; name: string; existing: string };

export interface TrashEntry {
  /** Path inside the trash folder: the argument of `library_restore` and `library_trash_delete`. */
  id: string;
  original_name: string;
}
