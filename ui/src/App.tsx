// The root of the interface. It asks the core what the window has to show (the
// library choice and the vault's state) and shows, in this order: the empty
// opening frame until both have answered, the unlock screen while protected
// records are locked, the question of where the library is while records
// exist without their folder, the first-run screens while no library is chosen, else
// the shell with its rail and the current view. It owns the navigation state
// and what must outlive a view (open items, search texts), the one error, the
// toasts, the theme and the idle signal, and creates the stores and the
// importer once for every screen.
import { lazy, Suspense, useCallback, useEffect, useState, type ReactNode } from "react";
import { dueBeforeTomorrow, NOTHING_OPEN, openFrom, viewLabel, type OpenItem, type ViewKey } from "./app/views";
import { useIdleTouch } from "./app/useIdleTouch";
import { restoredPlace, savePlace } from "./app/place";
import { api } from "./commands";
import { ErrorContext, useErrorRoute } from "./errors";
import { useChanged } from "./events";
import { DocumentsScreen } from "./documents/DocumentsScreen";
import { movedToast, useDocumentsView } from "./documents/useDocumentsView";
import { FindLibraryScreen } from "./firstrun/FindLibraryScreen";
import { FirstRunScreen } from "./firstrun/FirstRunScreen";
import { isNote } from "./formats";
import { PageBody, PageHeader } from "./frame/layout";
import { ParentCrumbs, Rail, Shell } from "./frame/shell";
import { HelpScreen } from "./help/HelpScreen";
import { RestoreAtStartNotice } from "./backup/RestoreAtStartNotice";
import { ReloadedNotice } from "./app/ReloadedNotice";
import { HomeScreen } from "./home/HomeScreen";
import { DocumentPage } from "./document/DocumentPage";
import { DropZone } from "./importing/DropZone";
import { useImporter } from "./importing/useImporter";
import { KeptCopiesNotice } from "./notes/kept";
import { DEFAULT_FILTERS, DEFAULT_ORDER, type LedgerFilters, type LedgerOrder } from "./ledger/filters";
import { Button, EmptyState, Notice, Spinner, Toast, Toasts } from "./primitives";
import { AiRequest } from "./sharing/AiRequest";
import { SharingScreen } from "./sharing/SharingScreen";
import { useDocuments, useFileActions, useFiles, useMoney } from "./stores";
import { RemindersScreen } from "./reminders/RemindersScreen";
import { useReminders } from "./reminders/useReminders";
import { TrashScreen } from "./trash/TrashScreen";
import type { DocTypeKey, FirstRun, VaultState } from "./types";
import { ReviewScreen } from "./review/ReviewScreen";
import { plural } from "./formats";
import { errorText } from "./sentences";
import { useTheme } from "./theme";
import { ActivityScreen } from "./activity/ActivityScreen";
import { SettingsScreen } from "./settings/SettingsScreen";
import { UnlockScreen } from "./unlock/UnlockScreen";

/** What a view shows while its chunk is fetched. */
const LOADING = (
  <PageBody>
    <Spinner />
  </PageBody>
);

declare global {
  interface Window {
    /** Test builds only: what the window tests do in place of a screen not built yet. */
    quillomereTest?: { open: (path: string, from: ViewKey) => void; show: (view: ViewKey) => void };
  }
}

/** How long a summary or an action's result stays on screen. */
export const TOAST_MS = 6000;

// The showcase is bundled only outside release builds.
// The ledger with its sheet and dialogs arrives on first use.
const LedgerScreen = lazy(() => import("./ledger/LedgerScreen").then((m) => ({ default: m.LedgerScreen })));

const ComponentsScreen =
  import.meta.env.MODE !== "production"
    ? lazy(() => import("./showcase/ComponentsScreen").then((m) => ({ default: m.ComponentsScreen })))
    : null;

// The licence list is a chunk of its own, fetched the first time it is shown.
const LicensesView = lazy(() => import("./licences/LicensesView").then((m) => ({ default: m.LicensesView })));

// The note editor and its editing kit are fetched the first time a note opens.
const NoteEditor = lazy(() => import("./notes/NoteEditor").then((m) => ({ default: m.NoteEditor })));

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

/** A view whose screen arrives later: its title and a plain statement that it is not built yet. */
function PlannedView({ title, view, navigate }: { title: string; view: ViewKey; navigate: (v: ViewKey) => void }) {
  return (
    <>
      <PageHeader title={title} trail={<ParentCrumbs view={view} navigate={navigate} />} />
      <PageBody>
        <EmptyState title="Not built yet" body={`The ${title} screen is not part of this version of the page.`} />
      </PageBody>
    </>
  );
}

const PLANNED_TITLES: Record<Exclude<ViewKey, "support" | "components">, string> = {
  home: "Home",
  documents: "Documents",
  ledger: "Ledger",
  reminders: "Reminders",
  sharing: "Sharing",
  settings: "Settings",
  review: "Documents to check",
  trash: "Trash",
  activity: "Activity",
  licenses: "Open source licences",
};

export function App() {
  const theme = useTheme();
  const errors = useErrorRoute();
  const { reportError, showError } = errors;

  const [firstRun, setFirstRun] = useState<FirstRun | null>(null);
  const [vault, setVault] = useState<VaultState | null>(null);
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

  // A failed answer at start-up also keeps its sentence here, so the opening
  // frame can say why nothing shows and offer to ask again; the banner belongs
  // to the shell, which cannot show without both answers.
  const [startFailure, setStartFailure] = useState<string | null>(null);
  const startFailed = useCallback(
    (error: unknown) => {
      reportError(error);
      setStartFailure(errorText(error));
    },
    [reportError],
  );
  const readFirstRun = useCallback(() => api.library_first_run().then(setFirstRun, startFailed), [startFailed]);
  const readVault = useCallback(() => api.vault_state().then(setVault, startFailed), [startFailed]);
  useEffect(() => {
    void readFirstRun();
    void readVault();
  }, [readFirstRun, readVault]);
  useChanged(["lock"], () => void readVault());
  // What was said before the records locked was about work the lock ended: it
  // does not come back as the banner once they are open again.
  const locked = vault !== null && vault.protected && !vault.unlocked;
  const { dismiss: dismissError } = errors;
  useEffect(() => {
    if (locked) dismissError();
  }, [locked, dismissError]);
  useIdleTouch(vault?.unlocked === true);

  const navigate = useCallback((next: ViewKey) => setView(next), []);
  // A note opens in the note editor, anything else on the document page.
  const openPath = useCallback((path: string, from: ViewKey) => {
    (isNote(path) ? setOpenNote : setOpenDocument)(openFrom(path, from));
    setView("documents");
  }, []);
  const showDocuments = documentsView.show;
  const showFolder = useCallback(
    (folder: DocTypeKey, accountId: string | null) => {
      setOpenDocument(NOTHING_OPEN);
      setOpenNote(NOTHING_OPEN);
      showDocuments(folder, accountId);
      setView("documents");
    },
    [showDocuments],
  );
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
  const closeItem = (item: OpenItem, set: (item: OpenItem) => void) => {
    set(NOTHING_OPEN);
    if (item.returnTo !== null) setView(item.returnTo);
  };
  const openFile = (relative: string) => void api.library_open(relative).catch(reportError);

  if (firstRun === null || vault === null) {
    if (startFailure === null) return <div className="opening" />;
    const tryAgain = () => {
      setStartFailure(null);
      errors.dismiss();
      if (firstRun === null) void readFirstRun();
      if (vault === null) void readVault();
    };
    return (
      <div className="opening">
        <div className="opening__panel" role="alert">
          <h1 className="opening__title">Quillomere could not open</h1>
          {/* The sentence may name a file and its folder: selectable, to be found and mended. */}
          <Notice tone="danger">
            <span className="opening__failure" data-selectable>
              {startFailure}
            </span>
          </Notice>
          <div className="opening__actions">
            <Button variant="primary" onClick={tryAgain}>
              Try again
            </Button>
          </div>
        </div>
      </div>
    );
  }

  if (vault.protected && !vault.unlocked) {
    return (
      <UnlockScreen
        waiting={vault.waiting}
        notice={
          <>
            <ReloadedNotice />
            <RestoreAtStartNotice />
          </>
        }
        onUnlocked={() => {
          void readVault();
          // Only open records tell whether the library folder holds their files.
          void readFirstRun();
          void refreshFiles();
        }}
      />
    );
  }

  // Records that have lost their library folder: ask where it is now rather
  // than make it again empty or start the first run over. A folder that holds
  // none of their files is asked about too, until the person takes it anyway.
  const lost = firstRun.chosen ? firstRun.missing || (firstRun.holds_none && !tookAnyway) : firstRun.records;
  if (!preview && lost) {
    return (
      <FindLibraryScreen
        start={firstRun}
        onChosen={(anyway) => {
          if (anyway) setTookAnyway(true);
          // What the loads said while the library could not be found is over;
          // they ask again now and say anything still wrong.
          errors.dismiss();
          void readFirstRun();
          void refreshFiles();
        }}
      />
    );
  }

  if (!firstRun.chosen || preview) {
    return (
      <>
        <FirstRunScreen
          start={firstRun}
          importer={importer}
          preview={preview}
          problem={errors.error && { message: errors.error.message, dismiss: errors.dismiss }}
          onChosen={() => {
            if (preview) {
              setPreview(false);
              return;
            }
            void readFirstRun();
            void refreshFiles();
          }}
          onLockChanged={() => void readVault()}
          onError={reportError}
        />
        {!preview && <DropZone importer={importer} />}
      </>
    );
  }

  let content: ReactNode;
  if (view === "support") content = <HelpScreen />;
  else if (view === "sharing") content = <SharingScreen onError={showError} />;
  else if (view === "home") {
    content = (
      <HomeScreen
        files={files.files}
        needsReview={documents.needsReview}
        reminders={reminders.reminders}
        money={money.context}
        search={homeSearch}
        onSearch={setHomeSearch}
        onOpenReview={() => navigate("review")}
        onOpenReminders={() => navigate("reminders")}
        onOpenLedger={() => navigate("ledger")}
        onOpenDocuments={() => navigate("documents")}
        onOpenSupport={() => navigate("support")}
        onImport={(docType) => void importer.pick(docType)}
        onOpenPath={(path) => openPath(path, "home")}
        onError={reportError}
      />
    );
  } else if (view === "documents" && openDocument.item === null && openNote.item === null) {
    const v = documentsView;
    content = (
      <DocumentsScreen
        files={files.files}
        readings={documents.byPath}
        folders={documents.folders}
        reading={documents}
        trashCount={files.trashed.length}
        reviewCount={documents.needsReview.length}
        open={v.open}
        onOpen={v.setOpen}
        account={v.account}
        onAccount={v.setAccount}
        query={v.query}
        onQuery={v.setQuery}
        sort={v.sort}
        onSort={v.setSort}
        onRead={(paths) => void documents.read(paths)}
        onMoveTo={(paths, docType) =>
          void documents.moveTo(paths, docType).then((moved) => {
            const folder = documents.folders.find((f) => f.doc_type === docType);
            if (moved) setActionResult(movedToast(paths.length, folder, () => showFolder(docType, null)));
          })
        }
        onTrash={(paths) => void fileActions.moveToTrash(paths)}
        onForget={(paths) => void fileActions.forget(paths)}
        onDone={setActionResult}
        onShow={showFolder}
        onRefresh={() => void files.refresh()}
        onError={reportError}
        onImport={(docType) => void importer.pick(docType)}
        onOpenNote={(path) => openPath(path, "documents")}
        onOpenDocument={(path) => openPath(path, "documents")}
        onOpenTrash={() => navigate("trash")}
        onOpenReview={() => navigate("review")}
      />
    );
  } else if (view === "trash") {
    content = (
      <TrashScreen
        entries={files.trashed}
        restore={fileActions.restore}
        deleteForGood={fileActions.deleteForGood}
        empty={fileActions.empty}
        navigate={navigate}
      />
    );
  } else if (view === "reminders") {
    content = <RemindersScreen {...reminders} />;
  } else if (view === "ledger") {
    content = (
      <Suspense fallback={LOADING}>
        <LedgerScreen
          filters={ledgerFilters}
          onFilters={setLedgerFilters}
          order={ledgerOrder}
          onOrder={setLedgerOrder}
          onOpenStatement={(relative) => {
            setOpenDocument(openFrom(relative, "ledger"));
            setView("documents");
          }}
          onError={reportError}
          onDone={setActionResult}
        />
      </Suspense>
    );
  }
  else if (view === "components" && ComponentsScreen) {
    content = (
      <Suspense fallback={LOADING}>
        <ComponentsScreen onPreviewFirstRun={() => setPreview(true)} />
      </Suspense>
    );
  } else if (view === "components") content = null;
  else if (view === "settings") {
    content = (
      <SettingsScreen
        onError={reportError}
        onLibraryMoved={() => void refreshFiles()}
        onOpenLicenses={() => setView("licenses")}
        onOpenActivity={() => setView("activity")}
      />
    );
  } else if (view === "activity") content = <ActivityScreen onError={showError} onNavigate={navigate} />;
  else if (view === "licenses") {
    content = (
      <Suspense fallback={LOADING}>
        <LicensesView onNavigate={navigate} />
      </Suspense>
    );
  }
  else if (view === "documents" && openDocument.item !== null) {
    content = (
      <DocumentPage
        key={openDocument.item}
        relative={openDocument.item}
        folders={documents.folders}
        backTo={openDocument.returnTo === null ? null : viewLabel(openDocument.returnTo)}
        onClose={() => closeItem(openDocument, setOpenDocument)}
        onOpenFolder={(folder) => {
          setOpenDocument(NOTHING_OPEN);
          // The list shows the folder only while no search is typed.
          setDocumentsSearch("");
          documentsView.setOpen(folder);
          setView("documents");
        }}
        onOpenFile={openFile}
        onError={showError}
        onDone={setActionResult}
      />
    );
  } else if (view === "documents" && openNote.item !== null) {
    content = (
      <Suspense fallback={LOADING}>
        <NoteEditor
          key={openNote.item}
          relative={openNote.item}
          theme={theme.resolved}
          onClose={() => closeItem(openNote, setOpenNote)}
          onRenamed={(renamed) => {
            setOpenNote({ item: renamed, returnTo: openNote.returnTo });
            void refreshFiles();
          }}
          onError={showError}
        />
      </Suspense>
    );
  } else if (view === "review") {
    content = (
      <ReviewScreen
        documents={documents.needsReview}
        onOpenStatement={(path) => openPath(path, "review")}
        onDiscard={(paths) => void discard(paths)}
        onTrash={(paths) => void fileActions.moveToTrash(paths)}
        onOpenFile={openFile}
        onNavigate={navigate}
      />
    );
  }
  else content = <PlannedView title={PLANNED_TITLES[view]} view={view} navigate={navigate} />;

  // One statement after the other; the first refusal stops the rest and says why.
  async function discard(paths: string[]) {
    try {
      for (const path of paths) await api.documents_discard(path);
    } catch (error) {
      reportError(error);
      return;
    }
    setActionResult(
      `Discarded ${plural(paths.length, "statement")}. Read one again from its page to bring it back.`,
    );
  }

  const remindersDue = reminders.reminders.filter((r) => dueBeforeTomorrow(r.due_at)).length;
  const undo = fileActions.undoable;
  return (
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
        {content}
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
  );
}
