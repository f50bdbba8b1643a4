// The documents screen: the library through the system's eyes. Files are
// grouped into folders by what they are (bank statements, attachments, notes,
// unsorted), each listed with its statement date, date added, account,
// closing balance and a mark of its state. From here files are added,
// searched, read, moved into another folder, filed under an account, shown in
// the file manager, deleted into the trash and opened. The view (open folder,
// account filter, search text, order) is the App's, so it outlives a visit.
// A long list has only the rows in view in the page (WindowedRows).
import { useEffect, useMemo, useState, type MouseEvent, type ReactNode } from "react";
import { AccountForm } from "../accounts/AccountForm";
import { WhereToDialog, WhichAccountDialog } from "../accounts/AccountDialogs";
import { useAccounts } from "../accounts/useAccounts";
import { api } from "../commands";
import {
  countByKind,
  groupThousands,
  isNote,
  isPdf,
  plural,
  shortDateOfTime,
  statementDate,
  waitingText,
} from "../formats";
import { Crumbs } from "../frame/shell";
import { PageBody, PageHeader } from "../frame/layout";
import {
  ActionsMenu,
  Badge,
  bulkActions,
  Button,
  Checkbox,
  EmptyState,
  Field,
  FileName,
  MenuButton,
  Notice,
  rightClickKeys,
  Row,
  RowsHead,
  SelectionBar,
  useContextMenu,
  useSelection,
  type ActionSpec,
  type SortableColumn,
} from "../primitives";
import { errorText } from "../sentences";
import type { AccountRow, DocTypeInfo, DocTypeKey, DocumentRow, LibraryFile } from "../types";
import { DeleteConfirm } from "./DeleteConfirm";
import { KindDialog } from "./KindDialog";
import {
  isGone,
  kindOf,
  listedFiles,
  mixedCurrencies,
  nextSort,
  readingCandidates,
  statementsWithoutAccount,
  suggestionSource,
  statusBadge,
  type AccountFilter,
  type DocumentsSort,
  type Readings,
  type SortKey,
} from "./listing";
import { WindowedRows } from "./WindowedRows";

/** Where the trail stands: the root, a folder, or a document in a known or unknown folder. */
export type TrailPosition = { at: "root" } | { at: "folder" } | { at: "document"; folder: DocTypeInfo | null };

/** The crumbs above a folder or a document: "All folders", then the document's folder. */
export function DocumentsTrail({ position, onGoTo }: { position: TrailPosition; onGoTo: (folder: DocTypeKey | null) => void }) {
  if (position.at === "root") return null;
  const trail = [{ label: "All folders", action: () => onGoTo(null) }];
  if (position.at === "document" && position.folder) {
    const folder = position.folder.doc_type;
    trail.push({ label: position.folder.label, action: () => onGoTo(folder) });
  }
  return <Crumbs trail={trail} />;
}

export interface DocumentsScreenProps {
  files: readonly LibraryFile[];
  readings: Readings;
  folders: readonly DocTypeInfo[];
  reading: { running: boolean; remaining: number };
  trashCount: number;
  /** The documents that wait on the review screen (the needs-review list). */
  needsReview: readonly DocumentRow[];
  open: DocTypeKey | null;
  onOpen: (folder: DocTypeKey | null) => void;
  account: AccountFilter;
  onAccount: (filter: AccountFilter) => void;
  query: string;
  onQuery: (text: string) => void;
  sort: DocumentsSort;
  onSort: (sort: DocumentsSort) => void;
  onRead: (paths: string[]) => void;
  onMoveTo: (paths: string[], docType: DocTypeKey) => void;
  onTrash: (paths: string[]) => void;
  onForget: (paths: string[]) => void;
  onDone: (content: ReactNode) => void;
  /** Opens a folder with an account filter (an id, or null for all) and empties the search. */
  onShow: (folder: DocTypeKey, accountId: string | null) => void;
  onRefresh: () => void;
  onError: (error: unknown) => void;
  onImport: (docType: DocTypeKey | null) => void;
  onOpenNote: (path: string) => void;
  onOpenDocument: (path: string) => void;
  onOpenTrash: () => void;
  onOpenReview: () => void;
}

/** The account form; a new account asked for while filing statements is filed with them once saved. */
type FormState =
  | { mode: "closed" }
  | { mode: "new"; suggestFrom: string | null; filing: string[] }
  | { mode: "edit"; account: AccountRow };

// What lands among the documents to check, while nothing does: not only
// figures that did not add up, but every statement not stored as fact.
const NOTHING_WAITING =
  "Nothing waiting. A statement that is not stored as fact lands here, with what became of it.";

const NO_ACCOUNT_NOTICE =
  "Tell the app about your account once — what you call it, and what currency it is in — and every statement you add to it is read in that currency. Without one the figures are bare numbers, and nothing can safely be added up.";

export function DocumentsScreen(props: DocumentsScreenProps) {
  const { files, readings, folders, reading, open, account, query, sort, onError } = props;
  const accountsStore = useAccounts((sentence) => onError(sentence));
  const { accounts } = accountsStore;
  const [kindPaths, setKindPaths] = useState<string[] | null>(null);
  const [deletePaths, setDeletePaths] = useState<string[] | null>(null);
  const [whereTo, setWhereTo] = useState(false);
  const [whichPaths, setWhichPaths] = useState<string[] | null>(null);
  const [form, setForm] = useState<FormState>({ mode: "closed" });
  const menu = useContextMenu();

  const trimmed = query.trim();
  const searching = trimmed !== "";
  const folder = folders.find((f) => f.doc_type === open) ?? null;
  const statementsFolder = open === "bank_statement" && !searching;
  const readableFolder = folder?.readable ?? false;

  // An account filter belongs to the Bank statements folder alone.
  const { onAccount } = props;
  useEffect(() => {
    if (open !== "bank_statement" && account !== null) onAccount(null);
  }, [open, account, onAccount]);

  const listed = useMemo(
    () => listedFiles(files, readings, { open, account, query, sort }),
    [files, readings, open, account, query, sort],
  );
  const listedPaths = useMemo(() => listed.map((f) => f.path), [listed]);
  const selection = useSelection(listedPaths, `${open ?? ""}|${searching}`);
  const byPath = useMemo(() => new Map(files.map((f) => [f.path, f])), [files]);
  const unfiled = useMemo(
    () => (statementsFolder ? statementsWithoutAccount(files, readings) : []),
    [statementsFolder, files, readings],
  );
  const { candidates, outstanding } = readableFolder ? readingCandidates(listed, readings) : { candidates: [], outstanding: [] };
  const mixed = mixedCurrencies(listed, readings);

  // An account made a moment ago is not in the list read before it: the caller passes it.
  const fileUnder = async (paths: string[], accountId: string | null, made: AccountRow | null = null) => {
    let failed = false;
    for (const path of paths) {
      try {
        await api.documents_set_account(path, accountId);
      } catch (error) {
        onError(errorText(error));
        failed = true;
        break;
      }
    }
    props.onRefresh();
    void accountsStore.refresh();
    if (failed) return;
    const n = paths.length;
    const statements = n === 1 ? "statement" : "statements";
    const known = accountId === null ? undefined : (made ?? accounts.find((a) => a.id === accountId));
    if (known) {
      props.onDone(
        <>
          Moved {n} {statements} to{" "}
          <Button variant="link" onClick={() => props.onShow("bank_statement", known.id)}>
            {known.label}
          </Button>
          .
        </>,
      );
    } else {
      props.onDone(`Took ${n} ${statements} off their account.`);
    }
  };

  const newNote = async () => {
    try {
      const path = await api.library_new_note("Untitled note");
      props.onRefresh();
      props.onOpenNote(path);
    } catch (error) {
      onError(errorText(error));
    }
  };

  const openFile = (path: string) => (isNote(path) ? props.onOpenNote(path) : props.onOpenDocument(path));

  const actionsFor = (file: LibraryFile, paths: string[]) => {
    const gone = isGone(file);
    const specs: (ActionSpec | null)[] = [
      isPdf(file.path) && !reading.running && !gone
        ? readings.has(file.path)
          ? { label: "Reread {n} documents", one: "Reread document", onSelect: () => props.onRead(present(paths)) }
          : { label: "Read {n} documents", one: "Read document", onSelect: () => props.onRead(present(paths)) }
        : null,
      !isNote(file.path) ? { label: "Move {n} documents", one: "Move document", onSelect: () => setKindPaths(paths) } : null,
      statementsFolder ? { label: "Set account", onSelect: () => setWhichPaths(paths) } : null,
      !gone
        ? {
            label: "Show file in folder",
            single: true,
            onSelect: () => void api.library_reveal(file.path).catch((error) => onError(errorText(error))),
          }
        : null,
      {
        label: "Delete {n} documents",
        one: "Delete document",
        tone: "danger",
        separated: true,
        onSelect: () => (gone ? setDeletePaths(paths) : props.onTrash(paths)),
      },
    ];
    return bulkActions(specs, paths.length);
  };
  const present = (paths: string[]) => paths.filter((p) => !isGoneAt(p));
  const isGoneAt = (path: string) => {
    const f = byPath.get(path);
    return f ? isGone(f) : false;
  };

  const onRowMenu = (file: LibraryFile, event: MouseEvent<HTMLDivElement>) => {
    const [acts, replace] = rightClickKeys(file.path, selection.keys);
    if (replace) selection.replace(replace);
    menu.open(event, actionsFor(file, acts));
  };

  // Header
  let title = "Documents";
  let subtitle: ReactNode;
  if (searching) subtitle = `${listed.length} matching "${trimmed}"`;
  else if (open !== null) {
    title = folder?.label ?? "Documents";
    subtitle = folder?.blurb;
  } else subtitle = plural(files.length, "document");

  let readButton: ReactNode = null;
  if (reading.running) {
    readButton = <Button disabled>Reading… {reading.remaining} left</Button>;
  } else if (selection.chosen === 0) {
    if (outstanding.length > 0)
      readButton = (
        <Button onClick={() => props.onRead(outstanding.map((f) => f.path))}>
          Read {plural(outstanding.length, "document")}
        </Button>
      );
    else if (candidates.length > 0)
      readButton = <Button onClick={() => props.onRead(candidates.map((f) => f.path))}>Read all again</Button>;
  }
  const addDocuments = (
    <Button variant="primary" onClick={() => setWhereTo(true)}>
      Add documents
    </Button>
  );

  const emptyLibrary = files.length === 0 && props.trashCount === 0 && props.needsReview.length === 0;
  let body: ReactNode;
  if (emptyLibrary) {
    body = (
      <EmptyState
        title="Nothing here yet"
        body="Drop files anywhere in this window, or add them here. They stay where you put them, and everything stays on this computer."
        action={addDocuments}
      />
    );
  } else if (open === null && !searching) {
    body = <Overview {...props} />;
  } else if (listed.length === 0) {
    body = searching ? (
      <EmptyState title="No matches" body={`Nothing in your library matches "${trimmed}".`} />
    ) : statementsFolder && account !== null ? (
      <AccountEmpty account={account} accounts={accounts} onAll={() => onAccount(null)} />
    ) : (
      <EmptyState
        title={`Nothing in ${folder ? folder.label.toLowerCase() : "this folder"} yet`}
        body={
          open === "unknown"
            ? "Everything you add starts here until you say what it is."
            : "Move something here from Unsorted, or drop a file in and put it here."
        }
      />
    );
  } else {
    const columns: SortableColumn[] = [
      { label: "Name", sort: "name" },
      { label: "Statement date", sort: "statement" },
      { label: "Date added", sort: "added" },
      { label: "Account", sort: "account" },
      searching ? { label: "Folder" } : { label: "Closing balance", sort: "balance" },
      { label: "" },
    ];
    const drawRow = (file: LibraryFile) => {
      const r = readings.get(file.path);
      const kind = kindOf(file, readings);
      const badge = statusBadge(file, r, kind, { readableFolder, statementsFolder });
      const accountText = r?.account_label ? [r.account_label, r.currency].filter(Boolean).join(" · ") : null;
      const balance = r?.closing_balance
        ? groupThousands(r.closing_balance) + (mixed && r.currency ? ` ${r.currency}` : "")
        : null;
      const last = searching ? (folders.find((f) => f.doc_type === kind)?.label ?? null) : balance;
      return (
        <Row
          key={file.path}
          lead={
            <Checkbox
              checked={selection.isSelected(file.path)}
              onChange={() => selection.toggle(file.path)}
              label={`Select ${file.name}`}
            />
          }
          title={<FileName name={file.name} />}
          columns={[
            statementDate(r) ?? "—",
            shortDateOfTime(file.added) ?? "—",
            accountText ?? "—",
            last ?? "—",
            badge ? <Badge tone={badge.tone}>{badge.text}</Badge> : null,
          ]}
          onClick={() => openFile(file.path)}
          onContextMenu={(e) => onRowMenu(file, e)}
          actions={<MenuButton label={`Actions for ${file.name}`} items={actionsFor(file, [file.path])} />}
        />
      );
    };
    const simple = open !== "bank_statement" && !searching;
    body = (
      <div className={`rows rows--selectable rows--documents${simple ? " rows--documents--simple" : ""}`}>
        <SelectionBar
          chosen={selection.chosen}
          total={listed.length}
          noun={["document", "documents"]}
          onSelectAll={selection.selectAll}
          onClear={selection.clear}
          hint="right-click a row for actions"
        />
        <RowsHead
          columns={columns}
          selectable
          sortedBy={sort.key}
          descending={sort.descending}
          onSort={(key) => props.onSort(nextSort(sort, key as SortKey))}
        />
        <WindowedRows count={listed.length} rows={(first, last) => listed.slice(first, last).map(drawRow)} />
      </div>
    );
  }

  const filter = account;
  const filterId = filter !== null && filter !== "none" ? filter.id : null;
  const filteredAccount = filterId === null ? null : (accounts.find((a) => a.id === filterId) ?? null);
  return (
    <>
      <PageHeader
        title={title}
        subtitle={subtitle}
        trail={
          <DocumentsTrail position={open !== null && !searching ? { at: "folder" } : { at: "root" }} onGoTo={props.onOpen} />
        }
        actions={
          <>
            {readButton}
            <Button onClick={() => void newNote()}>New note</Button>
            {addDocuments}
          </>
        }
      />
      <PageBody>
        <ActionsMenu state={menu} label="Actions for the selected documents" />
        {statementsFolder &&
          accountsStore.loaded &&
          (accounts.length === 0 ? (
            <Notice
              actions={
                <Button
                  variant="primary"
                  size="sm"
                  onClick={() =>
                    setForm({ mode: "new", suggestFrom: suggestionSource(unfiled.map((f) => f.path), readings), filing: [] })
                  }
                >
                  Set up an account
                </Button>
              }
            >
              {NO_ACCOUNT_NOTICE}
            </Notice>
          ) : (
            <>
              <div className="accounts">
                <Button size="sm" variant={filter === null ? "primary" : "ghost"} onClick={() => onAccount(null)}>
                  All accounts
                </Button>
                {accounts.map((a) => (
                  <Button
                    key={a.id}
                    size="sm"
                    variant={filterId === a.id ? "primary" : "ghost"}
                    aria-pressed={filterId === a.id}
                    onClick={() => onAccount(filterId === a.id ? null : { id: a.id })}
                  >
                    {a.label} · {a.currency}
                  </Button>
                ))}
                {(unfiled.length > 0 || filter === "none") && (
                  <Button
                    size="sm"
                    variant={filter === "none" ? "primary" : "ghost"}
                    aria-pressed={filter === "none"}
                    onClick={() => onAccount(filter === "none" ? null : "none")}
                  >
                    No account
                  </Button>
                )}
                <Button size="sm" onClick={() => setForm({ mode: "new", suggestFrom: null, filing: [] })}>
                  Add account
                </Button>
                {filteredAccount && (
                  <Button size="sm" onClick={() => setForm({ mode: "edit", account: filteredAccount })}>
                    Edit
                  </Button>
                )}
              </div>
              {unfiled.length > 0 && (
                <Notice
                  tone="warning"
                  actions={
                    filter !== "none" ? (
                      <Button size="sm" onClick={() => onAccount("none")}>
                        Show them
                      </Button>
                    ) : undefined
                  }
                >
                  {[
                    unfiled.length,
                    unfiled.length === 1 ? "statement" : "statements",
                    unfiled.length === 1 ? "belongs" : "belong",
                    "to no account yet, so nothing can tell what currency",
                    unfiled.length === 1 ? "it is" : "they are",
                    "in.",
                  ].join(" ")}
                </Notice>
              )}
            </>
          ))}
        {files.length > 0 && (
          <div className="documents__search">
            <Field
              placeholder="Search your documents…"
              aria-label="Search your documents"
              value={query}
              onChange={(e) => props.onQuery(e.target.value)}
            />
          </div>
        )}
        {body}
      </PageBody>
      <DeleteConfirm
        paths={deletePaths}
        files={byPath}
        readings={readings}
        onTrash={props.onTrash}
        onForget={props.onForget}
        onClose={(done) => {
          setDeletePaths(null);
          if (done) selection.clear();
        }}
      />
      <KindDialog
        paths={kindPaths}
        folders={folders}
        readings={readings}
        accounts={accounts}
        onMoveTo={props.onMoveTo}
        onFile={(paths, accountId) => void fileUnder(paths, accountId)}
        onNewAccount={(paths) => setForm({ mode: "new", suggestFrom: suggestionSource(paths, readings), filing: paths })}
        onClose={(done) => {
          setKindPaths(null);
          if (done) selection.clear();
        }}
      />
      <WhichAccountDialog
        paths={whichPaths}
        accounts={accounts}
        readings={readings}
        onPick={(accountId) => {
          const paths = whichPaths ?? [];
          setWhichPaths(null);
          selection.clear();
          void fileUnder(paths, accountId);
        }}
        onNew={() => {
          const paths = whichPaths ?? [];
          setWhichPaths(null);
          setForm({ mode: "new", suggestFrom: suggestionSource(paths, readings), filing: paths });
        }}
        onClose={() => setWhichPaths(null)}
      />
      <WhereToDialog
        open={whereTo}
        folders={folders}
        here={open}
        onPick={(docType) => {
          setWhereTo(false);
          props.onImport(docType);
        }}
        onClose={() => setWhereTo(false)}
      />
      <AccountForm
        open={form.mode !== "closed"}
        editing={form.mode === "edit" ? form.account : null}
        suggestFrom={form.mode === "new" ? form.suggestFrom : null}
        currencies={accountsStore.currencies}
        onClose={() => setForm({ mode: "closed" })}
        onSaved={(saved) => {
          void accountsStore.refresh();
          if (form.mode !== "new") return;
          onAccount({ id: saved.id });
          // The statements the account was made for go into it; the selection
          // they came from has done its work, as after choosing an account.
          if (form.filing.length > 0) {
            selection.clear();
            void fileUnder(form.filing, saved.id, saved);
          }
        }}
        onError={(sentence) => onError(sentence)}
      />
    </>
  );
}

/** What an account filter with nothing under it says: about the account, and the way to file statements there. */
function AccountEmpty({ account, accounts, onAll }: { account: AccountFilter; accounts: readonly AccountRow[]; onAll: () => void }) {
  const all = (
    <Button size="sm" onClick={onAll}>
      All accounts
    </Button>
  );
  if (account === "none") return <EmptyState title="Every statement has an account" action={all} />;
  const label = accounts.find((a) => a.id === account?.id)?.label;
  return (
    <EmptyState
      title={label ? `No statements in ${label} yet` : "No statements in this account yet"}
      body="Choose statements under All accounts, then Set account to file them here."
      action={all}
    />
  );
}

/** The folder overview: one row per folder with its count, then the places for checking and the trash. */
function Overview({ files, readings, folders, needsReview, trashCount, onOpen, onOpenReview, onOpenTrash }: DocumentsScreenProps) {
  const counts = countByKind(files, readings);
  const waiting = waitingText(needsReview);
  return (
    <>
      <div className="rows">
        {folders.map((f) => {
          const n = counts[f.doc_type] ?? 0;
          return (
            <Row
              key={f.doc_type}
              title={f.label}
              meta={f.blurb}
              badge={n > 0 ? <Badge>{n}</Badge> : undefined}
              onClick={() => onOpen(f.doc_type)}
            />
          );
        })}
      </div>
      <div className="rows rows--places">
        <Row
          title="Documents to check"
          meta={waiting ?? NOTHING_WAITING}
          badge={needsReview.length > 0 ? <Badge tone="warning">{needsReview.length}</Badge> : undefined}
          onClick={onOpenReview}
        />
        <Row
          title="Trash"
          meta={trashCount > 0 ? "Deleted documents, kept until you remove them." : "Empty. Anything you delete lands here first."}
          badge={trashCount > 0 ? <Badge>{trashCount}</Badge> : undefined}
          onClick={onOpenTrash}
        />
      </div>
    </>
  );
}
