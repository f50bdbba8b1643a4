// The results of a library search: transactions whose printed description
// matched, documents whose file name matched and notes whose name or text
// matched. The search runs 180 ms after the text last changed, so typing
// starts at most one search per pause, and again at once when the library
// changes. Replies may cross: only one for a search sent later than the one
// shown replaces what is shown.
import { FileText, NotebookPen, Receipt } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { api } from "../commands";
import { useChanged } from "../events";
import { useCoalesced } from "../stores/coalesce";
import { moneyText } from "../formats";
import { EmptyState, FileName, Notice, Row, Spinner } from "../primitives";
import type { DocumentHit, NoteHit, SearchResults, TransactionHit } from "../types";

/** How long after the last keystroke the search runs. */
export const SEARCH_PAUSE_MS = 180;
/** Rows a group shows while folded. */
export const FOLDED_ROWS = 5;

type GroupName = "transactions" | "documents" | "notes";

/** "Bank statement", "Note", "Not sorted yet", else the key in words with a capital first letter. */
export function kindLabel(kind: string): string {
  if (kind === "bank_statement") return "Bank statement";
  if (kind === "note") return "Note";
  if (kind === "unsorted") return "Not sorted yet";
  const words = kind.replaceAll("_", " ");
  return words.charAt(0).toUpperCase() + words.slice(1);
}

export interface FoundListProps {
  text: string;
  onOpen: (path: string) => void;
  onError: (error: unknown) => void;
}

export function FoundList({ text, onOpen, onError }: FoundListProps) {
  const [reply, setReply] = useState<SearchResults | null>(null);
  const [busy, setBusy] = useState(false);
  const [opened, setOpened] = useState<ReadonlySet<GroupName>>(new Set());
  const report = useRef(onError);
  report.current = onError;
  const current = useRef(text);
  current.current = text;
  const sent = useRef(0);
  const shown = useRef(0);

  const search = useCallback(async (typed: string) => {
    const generation = ++sent.current;
    setBusy(true);
    try {
      const results = await api.documents_search(typed.trim() === "" ? null : typed);
      if (generation > shown.current) {
        shown.current = generation;
        setReply(results);
      }
    } catch (error) {
      report.current(error);
    } finally {
      if (generation === sent.current) setBusy(false);
    }
  }, []);

  useEffect(() => {
    setOpened(new Set());
    const timer = setTimeout(() => void search(text), SEARCH_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [text, search]);
  // A burst of changes (a folder of files added) searches again once, not once per change.
  useChanged(["files", "documents", "accounts"], useCoalesced(() => search(current.current)));

  const toggle = (group: GroupName) =>
    setOpened((was) => {
      const next = new Set(was);
      if (next.has(group)) next.delete(group);
      else next.add(group);
      return next;
    });

  let content: ReactNode;
  if (reply === null) content = busy ? <Spinner /> : null;
  else if (!reply.ran)
    content =
      text.trim() !== "" ? (
        <EmptyState
          title="Keep typing"
          body="A search needs a word of three letters or more. Shorter than that matches half a bank statement, which is not an answer."
        />
      ) : (
        <EmptyState
          title="What are you looking for?"
          body="Search your transactions, your document names, and the contents of your notes."
        />
      );
  else if (reply.transactions.total + reply.documents.total + reply.notes.total === 0)
    content = (
      <EmptyState
        title="Nothing matches that"
        body="Words match from the start, so part of a word finds the whole one. This does not search the text printed on a statement — only the transactions read out of it."
      />
    );
  else {
    const group = <T,>(name: GroupName, label: string, where: string, page: { items: T[]; total: number }, row: (item: T, i: number) => ReactNode) => (
      <FoundGroup
        name={label}
        where={where}
        total={page.total}
        items={page.items.length}
        opened={opened.has(name)}
        toggle={() => toggle(name)}
      >
        {(opened.has(name) ? page.items : page.items.slice(0, FOLDED_ROWS)).map(row)}
      </FoundGroup>
    );
    content = (
      <div className="found__all">
        {group("transactions", "Transactions", "matched the printed description", reply.transactions, (hit, i) => (
          <TransactionRow key={i} hit={hit} onOpen={onOpen} />
        ))}
        {group("documents", "Documents", "matched the file name", reply.documents, (hit: DocumentHit, i) => (
          <Row
            key={i}
            lead={<FileText size={15} strokeWidth={1.5} aria-hidden="true" />}
            title={<FileName name={hit.relative} />}
            meta={kindLabel(hit.kind) + (hit.doc_date ? ` · ${hit.doc_date}` : "")}
            onClick={() => onOpen(hit.relative)}
          />
        ))}
        {group("notes", "Notes", "matched what you wrote", reply.notes, (hit: NoteHit, i) => (
          <Row
            key={i}
            lead={<NotebookPen size={15} strokeWidth={1.5} aria-hidden="true" />}
            title={hit.relative}
            meta={hit.line ?? "Matched the note's name"}
            onClick={() => onOpen(hit.relative)}
          />
        ))}
      </div>
    );
  }
  return <div className="found">{content}</div>;
}

function TransactionRow({ hit, onOpen }: { hit: TransactionHit; onOpen: (path: string) => void }) {
  const account = [hit.account_label, hit.currency ? `(${hit.currency})` : null].filter(Boolean).join(" ");
  const meta = [hit.occurred_on ?? hit.doc_date, account, hit.relative, hit.verified ? null : "unverified"]
    .filter((part) => part)
    .join(" · ");
  return (
    <Row
      lead={<Receipt size={15} strokeWidth={1.5} aria-hidden="true" />}
      title={hit.description || "No description on this row"}
      meta={meta}
      badge={
        <span className={`found__amount found__amount--${hit.direction}`}>
          {hit.direction === "in" ? "+" : "−"}
          {moneyText(hit.amount)}
        </span>
      }
      onClick={() => onOpen(hit.relative)}
    />
  );
}

interface FoundGroupProps {
  name: string;
  where: string;
  total: number;
  /** How many the reply holds. */
  items: number;
  opened: boolean;
  toggle: () => void;
  children: ReactNode;
}

function FoundGroup({ name, where, total, items, opened, toggle, children }: FoundGroupProps) {
  if (total === 0) return null;
  return (
    <section className="found">
      <header className="found__head">
        <h2 className="found__name">{name}</h2>
        <span className="found__count">{total}</span>
        <span className="found__where">{where}</span>
      </header>
      <div className="rows">{children}</div>
      {total > FOLDED_ROWS && (
        <button type="button" className="found__more" onClick={toggle}>
          {opened ? "Show fewer" : `Show all ${total}`}
        </button>
      )}
      {opened && items < total && (
        <Notice>
          Showing {items} of {total}. Narrow the search to see the rest.
        </Notice>
      )}
    </section>
  );
}
