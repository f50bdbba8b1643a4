// The one importer of the page. Files enter the library only by being copied
// in, one `library_import_file` at a time; a batch counts what it imported,
// skipped and failed, keeps the duplicates and name conflicts it met as
// questions for the person, and ends with one summary sentence. Answering a
// question runs a continuing batch of those files under the same type.
import { useCallback, useRef, useState } from "react";
import { api } from "../commands";
import { chooseToOpen } from "../dialogs";
import { plural } from "../formats";
import type { DocTypeKey, OnConflict } from "../types";

export interface ImportConflict {
  source: string;
  name: string;
}

export interface ImportDuplicate extends ImportConflict {
  existing: string;
}

export interface ImportProgress {
  done: number;
  total: number;
}

export interface Importer {
  progress: ImportProgress | null;
  conflicts: ImportConflict[];
  duplicates: ImportDuplicate[];
  summary: string | null;
  pick: (docType?: DocTypeKey | null) => Promise<void>;
  run: (sources: readonly string[]) => Promise<void>;
  resolve: (choice: OnConflict) => Promise<void>;
  resolveDuplicates: (addAnyway: boolean) => Promise<void>;
  dismiss: () => void;
  clearSummary: () => void;
}

export type ImportDone = (names: string[], docType: DocTypeKey | null) => void;

interface BatchResult {
  imported: number;
  names: string[];
  skipped: number;
  conflicts: ImportConflict[];
  duplicates: ImportDuplicate[];
  failed: number;
}

const filesWord = (n: number) => plural(n, "file");

/** "Added 2 files, 1 file could not be added." — null when nothing was imported, skipped or failed. */
export function batchSummary(result: Pick<BatchResult, "imported" | "skipped" | "failed">): string | null {
  const parts: string[] = [];
  if (result.imported > 0) parts.push(`Added ${filesWord(result.imported)}`);
  if (result.skipped > 0) parts.push(`skipped ${filesWord(result.skipped)}`);
  if (result.failed > 0) parts.push(`${filesWord(result.failed)} could not be added`);
  return parts.length === 0 ? null : `${parts.join(", ")}.`;
}

/** One text or a list from the open dialog, as a list. */
export const asList = (chosen: string | string[] | null): string[] =>
  chosen === null ? [] : typeof chosen === "string" ? [chosen] : chosen;

export function useImporter(onDone: ImportDone, onError: (error: unknown) => void): Importer {
  const [progress, setProgress] = useState<ImportProgress | null>(null);
  const [conflicts, setConflicts] = useState<ImportConflict[]>([]);
  const [duplicates, setDuplicates] = useState<ImportDuplicate[]>([]);
  const [summary, setSummary] = useState<string | null>(null);
  // The type of the fresh batch whose questions wait; answering them files under it.
  const batchType = useRef<DocTypeKey | null>(null);
  const waiting = useRef({ conflicts, duplicates });
  waiting.current = { conflicts, duplicates };
  const done = useRef(onDone);
  done.current = onDone;
  const error = useRef(onError);
  error.current = onError;

  const batch = useCallback(
    // The type is taken when the batch starts: a drop while a pick's batch runs
    // must not change where the picked files go.
    async (sources: readonly string[], choice: OnConflict, fresh: boolean, docType: DocTypeKey | null, allowDuplicate = false) => {
      if (sources.length === 0) return;
      const result: BatchResult = { imported: 0, names: [], skipped: 0, conflicts: [], duplicates: [], failed: 0 };
      const total = sources.length;
      setProgress({ done: 0, total });
      try {
        for (let i = 0; i < total; i++) {
          const source = sources[i];
          try {
            const outcome = await api.library_import_file(source, choice, allowDuplicate);
            if (outcome.status === "duplicate")
              result.duplicates.push({ source, name: outcome.name, existing: outcome.existing });
            else if (outcome.status === "conflict") result.conflicts.push({ source, name: outcome.name });
            else if (outcome.status === "skipped") result.skipped++;
            else {
              result.imported++;
              result.names.push(outcome.name);
            }
          } catch (e) {
            result.failed++;
            error.current(e);
          }
          setProgress({ done: i + 1, total });
        }
      } finally {
        setProgress(null);
      }
      if (fresh) {
        batchType.current = docType;
        setConflicts(result.conflicts);
        setDuplicates(result.duplicates);
      } else {
        setConflicts((old) => [...old, ...result.conflicts]);
        setDuplicates((old) => [...old, ...result.duplicates]);
      }
      setSummary(batchSummary(result));
      if (result.imported + result.skipped > 0) done.current(result.names, docType);
    },
    [],
  );

  const run = useCallback(
    async (sources: readonly string[]) => {
      await batch(sources, "ask", true, null);
    },
    [batch],
  );

  const pick = useCallback(
    async (docType?: DocTypeKey | null) => {
      let chosen: string[];
      try {
        chosen = asList(await chooseToOpen({ multiple: true, title: "Add to your library" }));
      } catch (e) {
        error.current(e);
        return;
      }
      if (chosen.length === 0) return;
      await batch(chosen, "ask", true, docType ?? null);
    },
    [batch],
  );

  const resolve = useCallback(
    async (choice: OnConflict) => {
      const sources = waiting.current.conflicts.map((c) => c.source);
      waiting.current = { ...waiting.current, conflicts: [] };
      setConflicts([]);
      await batch(sources, choice, false, batchType.current, true);
    },
    [batch],
  );

  const resolveDuplicates = useCallback(
    async (addAnyway: boolean) => {
      const waitingDuplicates = waiting.current.duplicates;
      if (waitingDuplicates.length === 0) return;
      waiting.current = { ...waiting.current, duplicates: [] };
      setDuplicates([]);
      if (!addAnyway) {
        const n = waitingDuplicates.length;
        setSummary(`Skipped ${filesWord(n)} already in your library.`);
        return;
      }
      await batch(
        waitingDuplicates.map((d) => d.source),
        "ask",
        false,
        batchType.current,
        true,
      );
    },
    [batch],
  );

  const dismiss = useCallback(() => {
    waiting.current = { ...waiting.current, conflicts: [] };
    setConflicts([]);
  }, []);
  const clearSummary = useCallback(() => setSummary(null), []);

  return { progress, conflicts, duplicates, summary, pick, run, resolve, resolveDuplicates, dismiss, clearSummary };
}
