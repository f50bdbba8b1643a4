// The body of an attachment's page: the picture itself when the file is one,
// and the transactions the file is linked to, with the dialog that links more.
// Linking and unlinking change nothing here by themselves; the core's change
// event re-reads the links.
import { Check } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { api } from "../commands";
import { FigureRow } from "../document/FigureRow";
import { useChangeCount } from "../events";
import { Section } from "../frame/layout";
import { moneyText, plural } from "../formats";
import { Badge, Button, Dialog, Notice, Spinner } from "../primitives";
import { errorText } from "../sentences";
import type { LedgerRow, LinkedTransactions } from "../types";

/** The blob type of a picture's name, or null for a file that is no picture. */
export function pictureType(relative: string): string | null {
  const extension = relative.slice(relative.lastIndexOf(".") + 1).toLowerCase();
  if (extension === "png") return "image/png";
  if (extension === "jpg" || extension === "jpeg") return "image/jpeg";
  return null;
}

export function AttachmentBody({ relative, onError }: { relative: string; onError: (sentence: string) => void }) {
  return (
    <>
      <AttachmentPreview relative={relative} />
      <AttachmentLinks relative={relative} onError={onError} />
    </>
  );
}

export function AttachmentPreview({ relative }: { relative: string }) {
  const [address, setAddress] = useState<string | null>(null);
  useEffect(() => {
    const type = pictureType(relative);
    if (type === null) return;
    let current = true;
    let made: string | null = null;
    api.attachments_preview(relative).then(
      (bytes) => {
        if (!current) return;
        made = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
        setAddress(made);
      },
      // A picture that cannot be read shows nothing; its name already said it should be one.
      () => {},
    );
    return () => {
      current = false;
      if (made !== null) URL.revokeObjectURL(made);
      setAddress(null);
    };
  }, [relative]);
  if (address === null) return null;
  return <img className="attachment-preview" src={address} alt={relative} />;
}

export function AttachmentLinks({ relative, onError }: { relative: string; onError: (sentence: string) => void }) {
  const changes = useChangeCount(["documents", "accounts"]);
  const [linked, setLinked] = useState<LinkedTransactions | null>(null);
  const [picking, setPicking] = useState(false);
  const report = useRef(onError);
  report.current = onError;

  useEffect(() => {
    let current = true;
    api.attachments_linked(relative).then(
      (reply) => current && setLinked(reply),
      (error) => {
        if (!current) return;
        setLinked(null);
        report.current(errorText(error));
      },
    );
    return () => {
      current = false;
    };
  }, [relative, changes]);

  if (linked === null) return <Spinner />;
  const linkButton = <Button onClick={() => setPicking(true)}>Link transactions…</Button>;
  const dialog = (
    <LinkTransactionsDialog
      open={picking}
      relative={relative}
      linkedIds={linked.transactions.map((t) => t.id)}
      onClose={() => setPicking(false)}
      onError={onError}
    />
  );
  if (linked.transactions.length === 0)
    return (
      <>
        <Notice actions={linkButton}>
          Not linked yet. Link it here, or in the Ledger right-click a transaction and choose Attach a file.
        </Notice>
        {dialog}
      </>
    );
  const unlink = (id: string) =>
    api.attachments_unlink(relative, id).catch((error) => onError(errorText(error)));
  return (
    <Section title={`Linked to ${plural(linked.transactions.length, "transaction")}`} heading="banner">
      {linkButton}
      {dialog}
      <div className="ledger">
        {linked.transactions.map((t) => (
          <FigureRow
            key={t.id}
            when={t.occurred_on ?? ""}
            what={t.description ?? "Not read yet"}
            unread={t.description === null}
            direction={t.direction}
            amount={moneyText(t.amount)}
            note={t.account_label === null ? "no account" : `${t.account_label} · ${t.currency ?? ""}`}
            balance={
              <Button size="sm" onClick={() => void unlink(t.id)} aria-label={`Remove ${t.description ?? "this transaction"}`}>
                Remove
              </Button>
            }
          />
        ))}
        {/* Rows without an account may be of any currency: a sum of them is no figure, so none is shown. */}
        {linked.totals
          .filter((total) => total.currency !== null)
          .map((total) => (
            <FigureRow
              key={total.currency}
              what={`Total · ${total.currency}`}
              direction={total.cents >= 0 ? "out" : "in"}
              amount={moneyText(Math.abs(total.cents))}
              total
            />
          ))}
      </div>
    </Section>
  );
}

const SHOWN_MATCHES = 200;

/** The rows whose text holds every word of the query, the first 200 in the given order. */
export function matchingRows(rows: readonly LedgerRow[], query: string): LedgerRow[] {
  const words = query.trim().toLowerCase().split(/\s+/).filter((w) => w !== "");
  const matches: LedgerRow[] = [];
  for (const row of rows) {
    const text = [row.description, row.occurred_on, moneyText(row.amount), row.account_label]
      .filter((part): part is string => part !== null && part !== "")
      .join(" ")
      .toLowerCase();
    if (words.every((w) => text.includes(w))) matches.push(row);
    if (matches.length === SHOWN_MATCHES) break;
  }
  return matches;
}

interface LinkDialogProps {
  open: boolean;
  relative: string;
  linkedIds: readonly string[];
  onClose: () => void;
  onError: (sentence: string) => void;
}

export function LinkTransactionsDialog({ open, relative, linkedIds, onClose, onError }: LinkDialogProps) {
  const [rows, setRows] = useState<LedgerRow[]>([]);
  const [query, setQuery] = useState("");
  const [picks, setPicks] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const search = useRef<HTMLInputElement>(null);
  const report = useRef(onError);
  report.current = onError;

  const [wasOpen, setWasOpen] = useState(open);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) {
      setQuery("");
      setPicks([]);
    }
  }
  useEffect(() => {
    if (!open) return;
    search.current?.focus();
    let current = true;
    api.ledger_list().then(
      (reply) => current && setRows(reply),
      (error) => current && report.current(errorText(error)),
    );
    return () => {
      current = false;
    };
  }, [open]);

  const linked = useMemo(() => new Set(linkedIds), [linkedIds]);
  const shown = useMemo(() => matchingRows(rows, query), [rows, query]);
  const toggle = (id: string) => setPicks((p) => (p.includes(id) ? p.filter((x) => x !== id) : [...p, id]));
  const link = async () => {
    setBusy(true);
    try {
      await api.attachments_link([relative], picks);
      onClose();
    } catch (error) {
      onError(errorText(error));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      open={open}
      wide
      fills
      title="Link transactions"
      onClose={onClose}
      actions={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={picks.length === 0 || busy} onClick={() => void link()}>
            {picks.length === 0 ? "Link" : `Link ${plural(picks.length, "transaction")}`}
          </Button>
        </>
      }
    >
      <input
        ref={search}
        className="input categories__search"
        type="search"
        placeholder="Search by description, date, amount or account"
        aria-label="Search transactions"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
      />
      {shown.length === 0 ? (
        <p className="field__hint categories__none link-picks">{`Nothing matches “${query.trim()}”.`}</p>
      ) : (
        <ul className="categories__picks link-picks">
          {shown.map((row) => {
            const picked = picks.includes(row.id);
            const already = linked.has(row.id);
            return (
              <li key={row.id}>
                <button
                  type="button"
                  className="categories__pick"
                  aria-pressed={picked}
                  disabled={already}
                  onClick={() => toggle(row.id)}
                >
                  {picked ? <Check size={16} aria-hidden="true" /> : <span className="link-pick__space" />}
                  <span className="categories__count">{row.occurred_on ?? "not dated"}</span>
                  <span className="categories__pick-name">{row.description ?? "Not read yet"}</span>
                  {already && <Badge>Linked</Badge>}
                  <span className="categories__count">{`${row.direction === "out" ? "out" : "in"} ${moneyText(row.amount)}`}</span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </Dialog>
  );
}
