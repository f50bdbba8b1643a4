// One library document that is not a note: where it sits, the figures read
// from it, the state of its arithmetic check, its rows, and what the person can
// do about a statement waiting for them. An attachment shows its image and its
// links instead. Every change goes through the core and is shown through the
// re-read that the core's change event starts.
//
// Unlike a blank re-read, the page keeps showing the detail it has while a
// re-read runs (the spinner is for the first read only), so reading a statement
// again never empties the page under the person, and an open correction dialog
// keeps what was typed in it.
import { lazy, Suspense, useCallback, useEffect, useState, type ReactNode } from "react";
import { AttachmentBody } from "../attachments/AttachmentBody";
import { api } from "../commands";
import { DocumentsTrail } from "../documents/DocumentsScreen";
import { PageBody, PageHeader, Section } from "../frame/layout";
import { useChangeCount } from "../events";
import { baseName, groupThousands } from "../formats";
import { Button, EmptyState, Field, Notice, Spinner } from "../primitives";
import { errorText } from "../sentences";
import type { DocTypeInfo, DocTypeKey, DocumentDetail, Movement, ReadingOutcome } from "../types";
import { heldReasons, isLockedPdf, longDate } from "./amounts";
import { CorrectRowDialog } from "./CorrectRowDialog";
import { FigureRow } from "./FigureRow";
import { useLatestRead } from "./useLatestRead";
import "./document.css";

export interface DocumentPageProps {
  relative: string;
  folders: readonly DocTypeInfo[];
  /** The label of the view the page was opened from, or null. */
  backTo: string | null;
  onClose: () => void;
  /** A type key, or null for the root of the documents view. */
  onOpenFolder: (docType: DocTypeKey | null) => void;
  onOpenFile: (relative: string) => void;
  onError: (sentence: string) => void;
  /** A short confirmation of a finished action in the rows' sheet. */
  onDone: (message: ReactNode) => void;
}

const TOPICS = ["documents", "accounts"] as const;

// The rows come in the ledger's sheet, which arrives with the ledger's own
// chunk the first time a statement's rows are shown.
const StatementRows = lazy(() => import("./StatementRows").then((m) => ({ default: m.StatementRows })));

export function DocumentPage({ relative, folders, backTo, onClose, onOpenFolder, onOpenFile, onError, onDone }: DocumentPageProps) {
  const changes = useChangeCount([...TOPICS]);
  const [detail, setDetail] = useState<DocumentDetail | null>(null);
  const [loading, setLoading] = useState(true);
  const [showText, setShowText] = useState(false);
  const [correcting, setCorrecting] = useState<Movement | null>(null);
  const [choice, setChoice] = useState(0);
  // Stable, because the rows' sheet reads its lists again whenever its error route changes.
  const report = useCallback((error: unknown) => onError(errorText(error)), [onError]);
  const movements = detail?.movements;
  const choose = useCallback(
    (position: number) => {
      setCorrecting(movements?.find((m) => m.position === position) ?? null);
      setChoice((n) => n + 1);
    },
    [movements],
  );

  useLatestRead(
    () => api.documents_detail(relative),
    changes,
    setDetail,
    report,
    () => setLoading(false),
  );

  // Escape leaves the page as Back does, unless something on it takes the key first: an open
  // dialog, menu (which stops the key's default) or hint, or a field being typed in.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      if (document.querySelector("dialog[open], .hint__bubble")) return;
      const at = event.target instanceof HTMLElement ? event.target : null;
      if (at?.closest("input, textarea, select, [contenteditable='true']")) return;
      onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  const folder = (detail?.doc_type && folders.find((f) => f.doc_type === detail.doc_type)) || null;

  const header = (
    <PageHeader
      variant="file"
      title={baseName(relative)}
      trail={<DocumentsTrail position={{ at: "document", folder }} onGoTo={onOpenFolder} />}
      actions={
        <>
          <Button onClick={onClose}>{backTo === null ? "Back" : `Back to ${backTo.toLowerCase()}`}</Button>
          <Button variant="secondary" onClick={() => onOpenFile(relative)}>
            Open original
          </Button>
        </>
      }
    />
  );

  let body;
  // Only the first read shows the spinner; a re-read keeps the page as it is until it answers.
  if (loading && detail === null) body = <Spinner />;
  else if (detail === null)
    body = (
      <EmptyState
        title="Nothing read from this yet"
        body="Put it in a folder the app can check, or open the original to read it yourself."
        action={<Button onClick={() => onOpenFile(relative)}>Open original</Button>}
      />
    );
  else if (detail.doc_type === "attachment")
    body = (
      <article className="detail">
        <AttachmentBody relative={relative} onError={onError} />
      </article>
    );
  else {
    body = (
      <article className="detail">
        <StatusNotice relative={relative} detail={detail} onError={onError} />
        {detail.account_mismatch && (
          <Notice tone="warning">
            {`This page says account ${detail.account_number ?? ""}, but it is in ${detail.account_label ?? ""}. One of the two is wrong — either it belongs to a different account, or that account has the wrong number recorded against it.`}
          </Notice>
        )}
        <Figures detail={detail} />
        <Suspense fallback={null}>
          <StatementRows
            relative={relative}
            changes={changes}
            correct={detail.review === "unchecked" ? choose : null}
            onError={report}
            onDone={onDone}
          />
        </Suspense>
        {detail.text !== null && detail.text !== "" && (
          <Section title="The page as the app read it">
            {showText ? (
              <pre className="page-text" tabIndex={0}>
                {detail.text}
              </pre>
            ) : (
              <Button onClick={() => setShowText(true)}>Show the extracted text</Button>
            )}
          </Section>
        )}
        <CorrectRowDialog
          relative={relative}
          row={correcting}
          choice={choice}
          onClose={() => setCorrecting(null)}
          onError={onError}
        />
      </article>
    );
  }

  return (
    <>
      {header}
      <PageBody>{body}</PageBody>
    </>
  );
}

function StatusNotice({ relative, detail, onError }: { relative: string; detail: DocumentDetail; onError: (s: string) => void }) {
  if (isLockedPdf(detail.checks)) return <LockedPdfForm relative={relative} onError={onError} />;
  if (detail.review !== null) return <ReviewBanner relative={relative} detail={detail} onError={onError} />;
  if (detail.verified)
    return <Notice>Everything below was read out of the PDF you added. There could be mistakes so be sure to double-check.</Notice>;
  // A file from which no figures came says why, not that figures failed to add up.
  if (detail.reading !== null && detail.reading !== "locked" && !(detail.reading in HELD))
    return <Notice tone="warning">{NOTHING_READ[detail.reading as keyof typeof NOTHING_READ]}</Notice>;
  const reasons = heldReasons(detail.checks);
  // Only figures that were read and found to part say that they did not add
  // up; any other statement held back says the reader could not read it.
  const held = HELD[(detail.reading ?? "not_understood") as keyof typeof HELD] ?? HELD.not_understood;
  return (
    <Notice tone="warning">
      {held.sentence}
      {reasons.length > 0 && (
        <ul className="detail__reasons" aria-label={held.label}>
          {reasons.map((reason, i) => (
            <li key={i}>{reason}</li>
          ))}
        </ul>
      )}
    </Notice>
  );
}

// What the page says of a statement whose figures were held back, by what
// became of its reading.
const HELD = {
  figures_disagree: {
    sentence:
      "The figures on this document did not add up, so nothing has been stored as fact. Open the original to check it yourself.",
    label: "What did not add up",
  },
  not_understood: {
    sentence:
      "Quillomere could not read the figures of this statement, so nothing has been stored as fact. Open the original to check it yourself.",
    label: "What could not be read",
  },
  undecided: {
    sentence:
      "The figures on this document could not be checked against its balances, so nothing has been stored as fact. Open the original to check it yourself.",
    label: "Why they could not be checked",
  },
} as const;

const NOTHING_READ: Record<Exclude<ReadingOutcome, "locked" | keyof typeof HELD>, string> = {
  scan: "This looks like a scan or a photo, so there is no text to read and nothing has been stored as fact. Open the original to read it yourself.",
  unreadable:
    "This file could not be read as a PDF (it may be empty, damaged or another kind of file), so nothing has been stored as fact. Open the original to check it yourself.",
  no_table:
    "Nothing on this document was recognised as a table of transactions, so nothing has been stored as fact. Open the original to check it yourself.",
  not_read: "Nothing has been read from this file, so nothing from it is stored as fact.",
};

function ReviewBanner({ relative, detail, onError }: { relative: string; detail: DocumentDetail; onError: (s: string) => void }) {
  const [busy, setBusy] = useState(false);
  const run = (command: () => Promise<unknown>) => {
    setBusy(true);
    command()
      .catch((error) => onError(errorText(error)))
      .finally(() => setBusy(false));
  };
  if (detail.review === "confirmed")
    return (
      <Notice>
        {detail.checked_day_by_day
          ? "You confirmed these rows. This statement prints its balance once per day, so they were checked day by day, not one by one."
          : "You confirmed these rows. This statement has no running balance, so they were not checked one by one."}
      </Notice>
    );
  if (detail.review === "discarded")
    return (
      <Notice
        actions={
          <Button disabled={busy} onClick={() => run(() => api.documents_restore(relative))}>
            Read it again
          </Button>
        }
      >
        You discarded what was read from this statement. Nothing from it counts.
      </Notice>
    );
  return (
    <Notice
      tone="warning"
      actions={
        <>
          <Button disabled={busy} onClick={() => run(() => api.documents_discard(relative))}>
            Discard
          </Button>
          <Button variant="primary" disabled={busy || detail.adds_up !== true} onClick={() => run(() => api.documents_confirm(relative))}>
            Confirm these rows
          </Button>
        </>
      }
    >
      {detail.adds_up !== true
        ? "These rows no longer add up to the closing balance. Correct or remove a row until they do."
        : detail.checked_day_by_day
          ? "This statement prints its balance once per day, so its rows were checked day by day, not one by one. They add up from the opening balance to the closing balance. Nothing counts until you confirm them."
          : "This statement has no running balance, so its rows were not checked one by one. They add up from the opening balance to the closing balance. Nothing counts until you confirm them."}
    </Notice>
  );
}

function LockedPdfForm({ relative, onError }: { relative: string; onError: (s: string) => void }) {
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    if (password === "" || busy) return;
    setBusy(true);
    try {
      await api.documents_unlock(relative, password);
      setPassword("");
    } catch (error) {
      onError(errorText(error));
    } finally {
      setBusy(false);
    }
  };
  return (
    <>
      <Notice tone="warning">This PDF is locked with a password.</Notice>
      <form
        className="form"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <Field
          label="Password"
          type="password"
          autoComplete="off"
          hint="Used once to open this file. Not saved."
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />
        <div>
          <button type="submit" className="button button--primary" disabled={password === "" || busy}>
            {busy ? "Opening…" : "Unlock"}
          </button>
        </div>
      </form>
    </>
  );
}

const money = (text: string | null) => (text === null ? null : groupThousands(text));

function Figures({ detail }: { detail: DocumentDetail }) {
  if (detail.closing_balance === null && detail.doc_date === null && detail.account_number === null) return null;
  const hasAccount = detail.account_id !== null;
  // A statement proven by its balances opens on a balance it prints (a
  // brought-forward line of its table, or the one figure beside the table that
  // leads into its first row), so only a statement that was not proven has an
  // opening worked back from the rest.
  let openingNote: string;
  let openingWarning = false;
  if (detail.follows_previous === true) openingNote = "matches the last statement's closing balance";
  else if (detail.follows_previous === false) {
    openingNote = `A statement may be missing before this one: the last one closed at ${money(detail.previous_closing) ?? ""}`;
    openingWarning = true;
  } else if (detail.review !== null || detail.verified) openingNote = "as printed on the statement";
  else openingNote = "not printed — what the rest require it to be";
  return (
    <Section title="Figures">
      <div className="ledger">
        <FigureRow what="Statement date" balance={detail.doc_date === null ? null : longDate(detail.doc_date)} />
        {hasAccount ? (
          <FigureRow what="Account" balance={`${detail.account_label ?? ""} · ${detail.currency ?? ""}`} />
        ) : (
          <FigureRow what="Account" balance="no account" muted note="Not counted in any total until it has an account." />
        )}
        <FigureRow what="Printed on the page" balance={detail.account_number ?? null} />
      </div>
      <div className="ledger">
        <FigureRow what="Opening balance" balance={money(detail.opening_balance)} note={openingNote} warning={openingWarning} />
        <FigureRow what="Money in" direction="in" amount={money(detail.total_credits)} />
        <FigureRow what="Money out" direction="out" amount={money(detail.total_debits)} />
        <FigureRow
          what={detail.currency ? `Closing balance · ${detail.currency}` : "Closing balance"}
          balance={money(detail.closing_balance)}
          total
        />
      </div>
    </Section>
  );
}
