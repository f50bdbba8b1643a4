// The view routing: the one screen the shell shows for the current view of
// app/views.ts, an open document page or note standing in for the documents
// list while one is open, and what each screen's links do to the navigation
// state the App keeps. The ledger, the showcase, the licence list and the note
// editor are chunks of their own, fetched the first time they are shown; a view
// with no screen yet says so under its title.
import { lazy, Suspense, useCallback, useEffect, useState, type Dispatch, type ReactNode, type SetStateAction } from "react";
import { ActivityScreen } from "../activity/ActivityScreen";
import { api } from "../commands";
import { DocumentPage } from "../document/DocumentPage";
import { DocumentsScreen } from "../documents/DocumentsScreen";
import { movedToast, type DocumentsView } from "../documents/useDocumentsView";
import type { ReportError } from "../errors";
import { baseName, plural } from "../formats";
import { PageBody, PageHeader } from "../frame/layout";
import { ParentCrumbs } from "../frame/shell";
import { HelpScreen } from "../help/HelpScreen";
import { HomeScreen } from "../home/HomeScreen";
import type { Importer } from "../importing/useImporter";
import type { LedgerFilters, LedgerOrder } from "../ledger/filters";
import { EmptyState, Spinner } from "../primitives";
import { RemindersScreen } from "../reminders/RemindersScreen";
import type { RemindersStore } from "../reminders/useReminders";
import { ReviewScreen } from "../review/ReviewScreen";
import { SettingsScreen } from "../settings/SettingsScreen";
import { SharingScreen } from "../sharing/SharingScreen";
import type { DocumentStore, FileActions, FileStore, MoneyStore } from "../stores";
import type { ResolvedTheme } from "../theme";
import { TrashScreen } from "../trash/TrashScreen";
import type { DocTypeKey } from "../types";
import { NOTHING_OPEN, openFrom, viewLabel, type OpenItem, type ViewKey } from "./views";

/** What a view shows while its chunk is fetched. */
const LOADING = (
  <PageBody>
    <Spinner />
  </PageBody>
);

// The ledger with its sheet and dialogs arrives on first use.
const LedgerScreen = lazy(() => import("../ledger/LedgerScreen").then((m) => ({ default: m.LedgerScreen })));

// The showcase is bundled only outside release builds.
const ComponentsScreen =
  import.meta.env.MODE !== "production"
    ? lazy(() => import("../showcase/ComponentsScreen").then((m) => ({ default: m.ComponentsScreen })))
    : null;

// The licence list is a chunk of its own, fetched the first time it is shown.
const LicensesView = lazy(() => import("../licences/LicensesView").then((m) => ({ default: m.LicensesView })));

// The note editor and its editing kit are fetched the first time a note opens.
const NoteEditor = lazy(() => import("../notes/NoteEditor").then((m) => ({ default: m.NoteEditor })));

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

export interface ViewRouterProps {
  // Where the person is, as the App keeps it so that it outlives a view.
  view: ViewKey;
  setView: (view: ViewKey) => void;
  openDocument: OpenItem;
  setOpenDocument: (item: OpenItem) => void;
  openNote: OpenItem;
  setOpenNote: (item: OpenItem) => void;
  /** Opens a note in the note editor, anything else on the document page, coming back to `from`. */
  openPath: (path: string, from: ViewKey) => void;
  homeSearch: string;
  setHomeSearch: (text: string) => void;
  documentsView: DocumentsView;
  ledgerFilters: LedgerFilters;
  setLedgerFilters: Dispatch<SetStateAction<LedgerFilters>>;
  ledgerOrder: LedgerOrder;
  setLedgerOrder: Dispatch<SetStateAction<LedgerOrder>>;
  // The stores and the importer, made once for every screen.
  files: FileStore;
  fileActions: FileActions;
  documents: DocumentStore;
  money: MoneyStore;
  reminders: RemindersStore;
  importer: Importer;
  theme: ResolvedTheme;
  /** The showcase shows the first-run screens. */
  onPreviewFirstRun: () => void;
  reportError: ReportError;
  showError: (message: string | null) => void;
  /** A short confirmation of a finished action, shown as a toast. */
  onDone: (content: ReactNode | null) => void;
}

export function ViewRouter(props: ViewRouterProps) {
  const { view, setView, openDocument, setOpenDocument, openNote, setOpenNote, openPath, documentsView } = props;
  const { files, fileActions, documents, reminders, importer, reportError, showError, onDone: setActionResult } = props;
  const setDocumentsSearch = documentsView.setQuery;
  const refreshFiles = files.refresh;
  const navigate = useCallback((next: ViewKey) => setView(next), [setView]);
  const showDocuments = documentsView.show;
  const showFolder = useCallback(
    (folder: DocTypeKey, accountId: string | null) => {
      setOpenDocument(NOTHING_OPEN);
      setOpenNote(NOTHING_OPEN);
      showDocuments(folder, accountId);
      setView("documents");
    },
    [showDocuments, setOpenDocument, setOpenNote, setView],
  );
  // The item just left, whose row takes the keyboard's focus once the list it was opened from is back.
  const [leftItem, setLeftItem] = useState<string | null>(null);
  const closeItem = (item: OpenItem, set: (item: OpenItem) => void) => {
    set(NOTHING_OPEN);
    if (item.returnTo !== null) setView(item.returnTo);
    setLeftItem(item.item);
  };
  useEffect(() => {
    if (leftItem === null) return;
    setLeftItem(null);
    const name = baseName(leftItem);
    const rows = document.querySelectorAll<HTMLElement>(".main .row[tabindex]");
    [...rows].find((row) => row.querySelector(".row__title")?.textContent === name)?.focus();
  }, [leftItem]);
  const openFile = (relative: string) => void api.library_open(relative).catch(reportError);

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

  if (view === "support") return <HelpScreen />;
  if (view === "sharing") return <SharingScreen onError={showError} />;
  if (view === "home") {
    return (
      <HomeScreen
        files={files.files}
        needsReview={documents.needsReview}
        reminders={reminders.reminders}
        money={props.money.context}
        search={props.homeSearch}
        onSearch={props.setHomeSearch}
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
  }
  if (view === "documents" && openDocument.item === null && openNote.item === null) {
    const v = documentsView;
    return (
      <DocumentsScreen
        files={files.files}
        readings={documents.byPath}
        folders={documents.folders}
        reading={documents}
        trashCount={files.trashed.length}
        needsReview={documents.needsReview}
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
  }
  if (view === "trash") {
    return (
      <TrashScreen
        entries={files.trashed}
        restore={fileActions.restore}
        deleteForGood={fileActions.deleteForGood}
        empty={fileActions.empty}
        navigate={navigate}
      />
    );
  }
  if (view === "reminders") return <RemindersScreen {...reminders} />;
  if (view === "ledger") {
    return (
      <Suspense fallback={LOADING}>
        <LedgerScreen
          filters={props.ledgerFilters}
          onFilters={props.setLedgerFilters}
          order={props.ledgerOrder}
          onOrder={props.setLedgerOrder}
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
  if (view === "components" && ComponentsScreen) {
    return (
      <Suspense fallback={LOADING}>
        <ComponentsScreen onPreviewFirstRun={props.onPreviewFirstRun} />
      </Suspense>
    );
  }
  if (view === "components") return null;
  if (view === "settings") {
    return (
      <SettingsScreen
        onError={reportError}
        onLibraryMoved={() => void refreshFiles()}
        onOpenLicenses={() => setView("licenses")}
        onOpenActivity={() => setView("activity")}
      />
    );
  }
  if (view === "activity") return <ActivityScreen onError={showError} onNavigate={navigate} />;
  if (view === "licenses") {
    return (
      <Suspense fallback={LOADING}>
        <LicensesView onNavigate={navigate} />
      </Suspense>
    );
  }
  if (view === "documents" && openDocument.item !== null) {
    return (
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
  }
  if (view === "documents" && openNote.item !== null) {
    return (
      <Suspense fallback={LOADING}>
        <NoteEditor
          key={openNote.item}
          relative={openNote.item}
          theme={props.theme}
          onClose={() => closeItem(openNote, setOpenNote)}
          onRenamed={(renamed) => {
            setOpenNote({ item: renamed, returnTo: openNote.returnTo });
            void refreshFiles();
          }}
          onError={showError}
        />
      </Suspense>
    );
  }
  if (view === "review") {
    return (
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
  return <PlannedView title={PLANNED_TITLES[view]} view={view} navigate={navigate} />;
}
