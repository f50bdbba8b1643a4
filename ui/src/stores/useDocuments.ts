// The document records, the four document types and the reading queue. Types
// are read once; the records again after data://changed names "documents" and
// after the reading queue's events (once per burst of such events). The
// queue's state from its events is shown together with the records read after
// them, so that a queue filing many documents redraws the page once per read,
// not once per document.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { api } from "../commands";
import type { ReportError } from "../errors";
import { listenChanged, listenIdle, listenProgress } from "../events";
import { needsReviewList } from "../formats";
import type { DocTypeInfo, DocTypeKey, DocumentRow, QueueProgress } from "../types";
import { useCoalesced } from "./coalesce";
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
const subscribeDocuments = (action: () => void) => listenChanged(["documents"], action);

export function useDocuments(reportError: ReportError): DocumentStore {
  const records = useLatestLoad(NO_DOCUMENTS, reportError);
  const [folders, setFolders] = useState<DocTypeInfo[]>([]);
  const [queue, setQueue] = useState({ running: false, remaining: 0 });
  const report = useRef(reportError);
  report.current = reportError;
  const knownFolders = useRef(folders);
  knownFolders.current = folders;

  const run = records.run;
  const refresh = useCallback(async () => {
    await run(api.documents_list);
  }, [run]);
  // The latest queue state an event told, not yet shown.
  const toldQueue = useRef<{ running: boolean; remaining: number } | null>(null);
  const refreshWithQueue = useCallback(async () => {
    await refresh();
    const told = toldQueue.current;
    toldQueue.current = null;
    if (told) setQueue(told);
  }, [refresh]);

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
  useEventListener(subscribeDocuments, refreshSoon);
  useEventListener(listenProgress, (progress: QueueProgress) => {
    toldQueue.current = { running: true, remaining: progress.remaining };
    if (progress.error) report.current(progress.error);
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
