// The root of the interface. It asks the gate (app/Gate.tsx) what the window
// has to show before the shell: the opening frame, the unlock screen, where
// the library is, or the first run. It owns the navigation state and what
// must outlive a view (open items, search texts, the ledger's filters and
// order, kept as the place a reloaded page opens on), the one error, the
// toasts, the theme and the shell with its rail, banners and toasts around the
// current view of app/ViewRouter.tsx, and creates the stores and the importer
// once for every screen.
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { Gate, useGate } from "./app/Gate";
import { dueBeforeTomorrow, NOTHING_OPEN, openFrom, type OpenItem, type ViewKey } from "./app/views";
import { ViewRouter } from "./app/ViewRouter";
import { restoredPlace, savePlace } from "./app/place";
import { ErrorContext, useErrorRoute } from "./errors";
import { RestoreAtStartNotice } from "./backup/RestoreAtStartNotice";
import { ReloadedNotice } from "./app/ReloadedNotice";
import { useDocumentsView } from "./documents/useDocumentsView";
import { isNote } from "./formats";
import { Rail, Shell } from "./frame/shell";
import { DropZone } from "./importing/DropZone";
import { useImporter } from "./importing/useImporter";
import { KeptCopiesNotice } from "./notes/kept";
import { DEFAULT_FILTERS, DEFAULT_ORDER, type LedgerFilters, type LedgerOrder } from "./ledger/filters";
import { Button, Notice, Toast, Toasts } from "./primitives";
import { AiRequest } from "./sharing/AiRequest";
import { useDocuments, useFileActions, useFiles, useMoney } from "./stores";
import { useReminders } from "./reminders/useReminders";
import type { DocTypeKey } from "./types";
import { useTheme } from "./theme";

declare global {
  interface Window {
    /** Test builds only: what the window tests do in place of a screen not built yet. */
    quillomereTest?: { open: (path: string, from: ViewKey) => void; show: (view: ViewKey) => void };
  }
}

/** How long a summary or an action's result stays on screen. */
export const TOAST_MS = 6000;

/** A toast content that ends TOAST_MS after it was last set. */
function useTimedToast(): [ReactNode | null, (content: ReactNode | null) => void] {
  const [content, setContent] = useState<{ node: ReactNode } | null>(null);
  useEffect(() => {
    if (content === null) return;
    const timer = setTimeout(() => setContent(null), TOAST_MS);
    return () => clearTimeout(timer);
  }, [content]);
  const set = useCallback((node: ReactNode | null) => setContent(node === null ? null : { node }), []);
  return [content?.node ?? null, set];
}

export function App() {
  const theme = useTheme();
  const errors = useErrorRoute();
  const { reportError, showError } = errors;

  const [preview, setPreview] = useState(false);
  // A page the window loaded again after its process ended opens where the person was.
  const [restored] = useState(() => restoredPlace(window.location.search));
  // The person took a library folder that holds none of the records' files: not asked again in this window.
  const [tookAnyway, setTookAnyway] = useState(restored?.tookAnyway ?? false);
  const [view, setView] = useState<ViewKey>(restored?.view ?? "home");
  const [openDocument, setOpenDocument] = useState<OpenItem>(restored?.document ?? NOTHING_OPEN);
  const [openNote, setOpenNote] = useState<OpenItem>(restored?.note ?? NOTHING_OPEN);
  const [homeSearch, setHomeSearch] = useState("");
  const documentsView = useDocumentsView(restored);
  const setDocumentsSearch = documentsView.setQuery;
  const [ledgerFilters, setLedgerFilters] = useState<LedgerFilters>(restored?.ledgerFilters ?? DEFAULT_FILTERS);
  const [ledgerOrder, setLedgerOrder] = useState<LedgerOrder>(restored?.ledgerOrder ?? DEFAULT_ORDER);
  const { open: openFolder, account: folderAccount, sort: folderSort } = documentsView;
  useEffect(() => {
    savePlace({
      view,
      document: openDocument,
      note: openNote,
      ledgerFilters,
      ledgerOrder,
      folder: openFolder,
      account: folderAccount,
      sort: folderSort,
      tookAnyway,
    });
  }, [view, openDocument, openNote, ledgerFilters, ledgerOrder, openFolder, folderAccount, folderSort, tookAnyway]);
  const [actionResult, setActionResult] = useTimedToast();

  const files = useFiles(reportError);
  const fileActions = useFileActions(files.refresh, reportError);
  const documents = useDocuments(reportError);
  const money = useMoney(reportError);
  const reminders = useReminders(reportError);

  const refreshFiles = files.refresh;
  const moveTo = documents.moveTo;
  const importDone = useCallback(
    (names: string[], docType: DocTypeKey | null) => {
      void refreshFiles();
      if (docType !== null && names.length > 0) void moveTo(names, docType);
    },
    [refreshFiles, moveTo],
  );
  const importer = useImporter(importDone, reportError);

  // The summary goes 6,000 ms after it last changed.
  const { summary, clearSummary } = importer;
  useEffect(() => {
    if (summary === null) return;
    const timer = setTimeout(clearSummary, TOAST_MS);
    return () => clearTimeout(timer);
  }, [summary, clearSummary]);

  const gate = useGate(errors);

  // A note opens in the note editor, anything else on the document page.
  const openPath = useCallback((path: string, from: ViewKey) => {
    (isNote(path) ? setOpenNote : setOpenDocument)(openFrom(path, from));
    setView("documents");
  }, []);
  const railNavigate = useCallback((next: ViewKey) => {
    setOpenDocument(NOTHING_OPEN);
    setOpenNote(NOTHING_OPEN);
    setHomeSearch("");
    setDocumentsSearch("");
    setLedgerFilters(DEFAULT_FILTERS);
    setView(next);
  }, [setDocumentsSearch]);

  // Test builds let the window tests open an item as a screen of the page would.
  useEffect(() => {
    if (import.meta.env.MODE !== "automation") return;
    window.quillomereTest = { open: openPath, show: setView };
    return () => {
      delete window.quillomereTest;
    };
  }, [openPath]);

  const remindersDue = reminders.reminders.filter((r) => dueBeforeTomorrow(r.due_at)).length;
  const undo = fileActions.undoable;
  return (
    <Gate
      answers={gate}
      errors={errors}
      importer={importer}
      refreshFiles={refreshFiles}
      tookAnyway={tookAnyway}
      onTookAnyway={() => setTookAnyway(true)}
      preview={preview}
      onPreviewEnd={() => setPreview(false)}
    >
      <ErrorContext.Provider value={errors}>
        <Shell
          rail={
            <Rail
              view={view}
              counts={{ reminders: remindersDue }}
              theme={theme.preference}
              navigate={railNavigate}
              cycleTheme={theme.cycle}
            />
          }
        >
          <ReloadedNotice className="main__banner" />
          <RestoreAtStartNotice className="main__banner" />
          <KeptCopiesNotice className="main__banner" />
          {errors.error && (
            <div className="main__banner" role="alert">
              <Notice
                tone="danger"
                onDismiss={() => showError(null)}
              >
                {errors.error.message}
              </Notice>
            </div>
          )}
          <ViewRouter
            view={view}
            setView={setView}
            openDocument={openDocument}
            setOpenDocument={setOpenDocument}
            openNote={openNote}
            setOpenNote={setOpenNote}
            openPath={openPath}
            homeSearch={homeSearch}
            setHomeSearch={setHomeSearch}
            documentsView={documentsView}
            ledgerFilters={ledgerFilters}
            setLedgerFilters={setLedgerFilters}
            ledgerOrder={ledgerOrder}
            setLedgerOrder={setLedgerOrder}
            files={files}
            fileActions={fileActions}
            documents={documents}
            money={money}
            reminders={reminders}
            importer={importer}
            theme={theme.resolved}
            onPreviewFirstRun={() => setPreview(true)}
            reportError={reportError}
            showError={showError}
            onDone={setActionResult}
          />
          <DropZone importer={importer} />
          <Toasts>
            {importer.progress !== null && (
              <Toast>
                Adding {importer.progress.done} of {importer.progress.total}…
              </Toast>
            )}
            {importer.progress === null && summary !== null && (
              <Toast
                actions={
                  <Button size="sm" onClick={clearSummary}>
                    Dismiss
                  </Button>
                }
              >
                {summary}
              </Toast>
            )}
            {actionResult !== null && (
              <Toast
                actions={
                  <Button size="sm" onClick={() => setActionResult(null)}>
                    Dismiss
                  </Button>
                }
              >
                {actionResult}
              </Toast>
            )}
            {undo !== null && (
              <Toast
                actions={
                  <>
                    <Button size="sm" variant="secondary" onClick={() => void fileActions.restore(undo.trashIds)}>
                      Undo
                    </Button>
                    <Button size="sm" onClick={fileActions.dismiss}>
                      Dismiss
                    </Button>
                  </>
                }
              >
                Moved {undo.name} to{" "}
                <Button variant="link" onClick={() => setView("trash")}>
                  the trash
                </Button>
                .
              </Toast>
            )}
          </Toasts>
          <AiRequest onError={reportError} />
        </Shell>
      </ErrorContext.Provider>
    </Gate>
  );
}
