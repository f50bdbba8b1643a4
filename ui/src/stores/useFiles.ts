// The library's files and its trash, read when the store is created and again
// after data://changed names "files" (once per burst of such events).
import { useCallback, useEffect } from "react";
import { api } from "../commands";
import type { ReportError } from "../errors";
import { useChanged } from "../events";
import type { LibraryFile, TrashEntry } from "../types";
import { useCoalesced } from "./coalesce";
import { useLatestLoad } from "./latest";

export interface FileStore {
  files: LibraryFile[];
  trashed: TrashEntry[];
  /** The file list has been read at least once, so an empty one means an empty library. */
  loaded: boolean;
  /** Why the last refresh failed, while the list shown is the last good one. */
  problem: string | null;
  refresh: () => Promise<void>;
}

const NO_FILES: LibraryFile[] = [];
const NO_TRASH: TrashEntry[] = [];

export function useFiles(reportError: ReportError): FileStore {
  const files = useLatestLoad(NO_FILES, reportError);
  const trash = useLatestLoad(NO_TRASH, reportError);
  const runFiles = files.run;
  const runTrash = trash.run;
  // A failed file list ends the refresh: the trash is left unread.
  const refresh = useCallback(async () => {
    if (await runFiles(api.library_list_files)) await runTrash(api.library_trash_list);
  }, [runFiles, runTrash]);
  useEffect(() => {
    void refresh();
  }, [refresh]);
  useChanged(["files"], useCoalesced(refresh));
  return {
    files: files.state.value,
    trashed: trash.state.value,
    loaded: files.state.loaded,
    problem: files.state.problem ?? trash.state.problem,
    refresh,
  };
}
