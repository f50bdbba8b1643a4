// The actions on library files (trash, restore, delete for good, empty the
// trash, forget) and the undo offer after a move to the trash. Loops over
// paths send one command at a time and stop at the first failure; the paths
// before it stay done.
import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../commands";
import type { ReportError } from "../errors";
import { baseName } from "../formats";
import type { TrashEntry } from "../types";

export interface UndoOffer {
  /** The trash ids the last move produced, in order. */
  trashIds: string[];
  /** What the undo toast names: one file's name, or "{n} documents". */
  name: string;
}

/** How long the undo offer stays. */
export const UNDO_MS = 9000;

export interface FileActions {
  undoable: UndoOffer | null;
  moveToTrash: (paths: string | readonly string[]) => Promise<void>;
  restore: (trashIds: readonly string[]) => Promise<void>;
  deleteForGood: (entry: TrashEntry, keepFigures?: boolean) => Promise<void>;
  empty: () => Promise<void>;
  forget: (paths: readonly string[]) => Promise<void>;
  dismiss: () => void;
}

export function useFileActions(refresh: () => Promise<void>, reportError: ReportError): FileActions {
  const [undoable, setUndoable] = useState<UndoOffer | null>(null);
  const offer = useRef(undoable);
  offer.current = undoable;

  // A new offer restarts the time.
  useEffect(() => {
    if (!undoable) return;
    const timer = setTimeout(() => setUndoable(null), UNDO_MS);
    return () => clearTimeout(timer);
  }, [undoable]);

  const moveToTrash = useCallback(
    async (given: string | readonly string[]) => {
      const paths = typeof given === "string" ? [given] : given;
      if (paths.length === 0) return;
      const ids: string[] = [];
      let lastPath = "";
      try {
        for (const path of paths) {
          const id = await api.library_trash(path);
          // An empty reply: the file was already gone and its figures stay.
          if (id !== "") {
            ids.push(id);
            lastPath = path;
          }
        }
      } catch (error) {
        reportError(error);
      }
      if (ids.length > 0) {
        setUndoable({ trashIds: ids, name: ids.length === 1 ? baseName(lastPath) : `${ids.length} documents` });
      }
      await refresh();
    },
    [refresh, reportError],
  );

  const restore = useCallback(
    async (trashIds: readonly string[]) => {
      let restored = 0;
      try {
        for (const id of trashIds) {
          await api.library_restore(id);
          restored += 1;
        }
        setUndoable(null);
      } catch (error) {
        reportError(error);
        // Once some came back the offer no longer says what Undo would do.
        if (restored > 0) setUndoable(null);
      }
      await refresh();
    },
    [refresh, reportError],
  );

  const deleteForGood = useCallback(
    async (entry: TrashEntry, keepFigures = false) => {
      if (offer.current?.trashIds.includes(entry.id)) setUndoable(null);
      try {
        await api.library_trash_delete(entry.id, keepFigures);
      } catch (error) {
        // What failed may have been done in part: the lists are read again either way.
        reportError(error);
      }
      await refresh();
    },
    [refresh, reportError],
  );

  const empty = useCallback(async () => {
    setUndoable(null);
    try {
      await api.library_trash_empty();
    } catch (error) {
      reportError(error);
    }
    await refresh();
  }, [refresh, reportError]);

  const forget = useCallback(
    async (paths: readonly string[]) => {
      try {
        for (const path of paths) await api.library_forget(path);
      } catch (error) {
        reportError(error);
      }
      await refresh();
    },
    [refresh, reportError],
  );

  const dismiss = useCallback(() => setUndoable(null), []);
  return { undoable, moveToTrash, restore, deleteForGood, empty, forget, dismiss };
}
