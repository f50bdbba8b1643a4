// The document records, the four document types and the reading queue. Types
// are read once; the records again after data://changed names "documents" and
// after a reading that failed or whose progress event told no rows (once per
// burst of such events). A filing changes only the rows its progress event
// tells (the document's own, those of its date and its earlier date, whose
// marks it may change, and those linked to its rows): those are put in place
// without reading the whole list again, so the cost of a run of the queue does
// not grow with the library. The queue's state from its events is shown together with the
// records read or put in place after them, so that a queue filing many
// documents redraws the page once per burst, not once per document.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { api } from "../commands";
import type { ReportError } from "../errors";
import { listenChanged, listenIdle, listenProgress } from "../events";
import { needsReviewList } from "../formats";
import type { DocTypeInfo, DocTypeKey, DocumentRow, QueueProgress } from "../types";
import { STREAM_PAUSE_MS, useCoalesced } from "./coalesce";
import { useLatestLoad, useEventListener } from "./latest";

export interface DocumentStore {
  documents: DocumentRow[];
  folders: DocTypeInfo[];
  byPath: ReadonlyMap<string, DocumentRow>;
  needsReview: DocumentRow[];
  running: boolean;
  remaining: number;
  /** The records have been read at least once. */
  loaded: boolean;
  /** Why the last refresh failed, while the records shown are the last good ones. */
  problem: string | null;
  read: (paths: readonly string[]) => Promise<void>;
  /** Files the paths under a type, and queues them when the type is read into rows; false on a failure. */
  moveTo: (paths: readonly string[], docType: DocTypeKey) => Promise<boolean>;
  refresh: () => Promise<void>;
}

const NO_DOCUMENTS: DocumentRow[] = [];
const subscribeDocuments = (action: () => void) => listenChanged(["documents"], action, true);

/** Compares by code points, which is the order of the texts' UTF-8 bytes, as the core sorts them. */
function compareText(a: string, b: string): number {
  const x = a[Symbol.iterator]();
  const y = b[Symbol.iterator]();
  for (;;) {
    const p = x.next();
    const q = y.next();
    if (p.done || q.done) return p.done && q.done ? 0 : p.done ? -1 : 1;
    const d = (p.value.codePointAt(0) ?? 0) - (q.value.codePointAt(0) ?? 0);
    if (d !== 0) return d;
  }
}

/** The documents list's order: dated rows by date, then undated ones, each by path. */
function listOrder(a: DocumentRow, b: DocumentRow): number {
  if ((a.doc_date === null) !== (b.doc_date === null)) return a.doc_date === null ? 1 : -1;
  if (a.doc_date !== null && b.doc_date !== null && a.doc_date !== b.doc_date) return compareText(a.doc_date, b.doc_date);
  return compareText(a.path, b.path);
}

/** `rows` put in place in `list`, each replacing the row of its path. */
export function withRows(list: DocumentRow[], rows: Iterable<DocumentRow>): DocumentRow[] {
  const byPath = new Map<string, DocumentRow>();
  for (const row of rows) byPath.set(row.path, row);
  if (byPath.size === 0) return list;
  const kept = list.filter((d) => !byPath.has(d.path));
  for (const row of [...byPath.values()].sort(listOrder)) {
    let low = 0;
    let high = kept.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (listOrder(kept[mid], row) < 0) low = mid + 1;
      else high = mid;
    }
    kept.splice(low, 0, row);
  }
  return kept;
}

export function useDocuments(reportError: ReportError): DocumentStore {
  const records = useLatestLoad(NO_DOCUMENTS, reportError);
  const [folders, setFolders] = useState<DocTypeInfo[]>([]);
  const [queue, setQueue] = useState({ running: false, remaining: 0 });
  const report = useRef(reportError);
  report.current = reportError;
  const knownFolders = useRef(folders);
  knownFolders.current = folders;

  const run = records.run;
  const update = records.update;
  const refresh = useCallback(async () => {
    await run(api.documents_list);
  }, [run]);
  // The latest queue state an event told, not yet shown.
  const toldQueue = useRef<{ running: boolean; remaining: number } | null>(null);
  // Rows the queue's events told, not yet put in place, and whether something
  // since the last read calls for the whole list again.
  const toldRows = useRef(new Map<string, DocumentRow>());
  const wholeList = useRef(false);
  const loaded = useRef(false);
  const refreshWithQueue = useCallback(async () => {
    const rows = toldRows.current;
    toldRows.current = new Map();
    if (wholeList.current || !loaded.current) {
      wholeList.current = false;
      await refresh();
    } else if (rows.size > 0) {
      update((list) => withRows(list, rows.values()));
      // Held for half the stream's pause, as a read of the whole list would
      // hold: the queue files a few documents at a time, and a filing told
      // meanwhile is put in place the stream's pause later, so a queue filing
      // document after document redraws the list about once a second rather
      // than after every few documents.
      await new Promise((resolve) => setTimeout(resolve, STREAM_PAUSE_MS / 2));
    }
    const told = toldQueue.current;
    toldQueue.current = null;
    if (told) setQueue(told);
  }, [refresh, update]);
  const refreshAll = useCallback(() => {
    wholeList.current = true;
  }, []);

  const read = useCallback(async (paths: readonly string[]) => {
    if (paths.length === 0) return;
    try {
      const status = await api.queue_add([...paths]);
      toldQueue.current = null;
      setQueue({ running: true, remaining: status.remaining });
    } catch (error) {
      report.current(error);
    }
  }, []);

  const moveTo = useCallback(
    async (paths: readonly string[], docType: DocTypeKey) => {
      try {
        for (const path of paths) await api.documents_set_type(path, docType);
      } catch (error) {
        report.current(error);
        return false;
      }
      await refresh();
      if (knownFolders.current.find((f) => f.doc_type === docType)?.readable) await read(paths);
      return true;
    },
    [refresh, read],
  );

  useEffect(() => {
    api.document_types().then(setFolders, (error) => report.current(error));
  }, []);
  const refreshSoon = useCoalesced(refreshWithQueue);
  useEventListener(subscribeDocuments, () => {
    refreshAll();
    refreshSoon();
  });
  useEventListener(listenProgress, (progress: QueueProgress) => {
    toldQueue.current = { running: true, remaining: progress.remaining };
    if (progress.error) report.current(progress.error);
    if (progress.rows && !progress.error) {
      for (const row of progress.rows) toldRows.current.set(row.path, row);
    } else {
      refreshAll();
    }
    refreshSoon();
  });
  useEventListener(listenIdle, () => {
    toldQueue.current = { running: false, remaining: 0 };
    refreshSoon();
  });
  useEffect(() => {
    void refresh();
    // A failure here leaves the queue idle until its first event.
    api.queue_status().then(
      (status) => setQueue({ running: status.running, remaining: status.remaining }),
      () => {},
    );
  }, [refresh]);

  const documents = records.state.value;
  const byPath = useMemo(() => new Map(documents.map((d) => [d.path, d])), [documents]);
  loaded.current = records.state.loaded;
  const needsReview = useMemo(() => needsReviewList(documents, folders), [documents, folders]);
  return {
    documents,
    folders,
    byPath,
    needsReview,
    running: queue.running,
    remaining: queue.remaining,
    loaded: records.state.loaded,
    problem: records.state.problem,
    read,
    moveTo,
    refresh,
  };
}
