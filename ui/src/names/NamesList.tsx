// The list of shared-as names with their nicknames, keywords, exceptions and
// removal, in a dialog from the ledger or on a page; and the nickname dialog.
import { useEffect, useState, type CSSProperties } from "react";
import { api } from "../commands";
import { Button, Dialog } from "../primitives";
import type { Contact } from "../types";
import { ExceptionList } from "../categories/ExceptionList";
import { KeywordList } from "../categories/KeywordList";
import { RemoveConfirm } from "../categories/RemoveConfirm";
import { editKeys } from "../categories/editKeys";
import { useKeptOrder } from "../categories/keptOrder";
import { ListSearch, SortHeading } from "../categories/listHeadings";
import { errorText } from "../sentences";
import { compareBy, fitText, matchesSearch, MAX_NICKNAME, toggleSort, trimmedCount, type ListSort } from "../categories/phrases";
import { contactMatches, contactNumber, nicknameExplanation } from "./names";

// One sort for every names list, for the page's life.
let rememberedSort: ListSort = { key: "shared", descending: false };

export function NamesList({
  contacts,
  open = true,
  onPage = false,
  onError,
}: {
  contacts: readonly Contact[];
  open?: boolean;
  onPage?: boolean;
  onError: (message: string) => void;
}) {
  const [query, setQuery] = useState("");
  const [sort, setSortState] = useState(rememberedSort);
  const onSort = (key: string) => {
    rememberedSort = toggleSort(sort, key);
    setSortState(rememberedSort);
  };
  useEffect(() => {
    if (open) setQuery("");
  }, [open]);

  const valueOf = (c: Contact) => (sort.key === "nickname" ? c.nickname : sort.key === "transactions" ? c.uses : contactNumber(c));
  const ordered = useKeptOrder(contacts, (c) => c.id, compareBy(valueOf, sort.descending), `${open}:${sort.key}:${sort.descending}`);
  const shown = ordered.filter((c) => contactMatches(c, query) || matchesSearch(query, ...c.rules.map((r) => r.phrase)));

  if (contacts.length === 0)
    return (
      <p className="field__hint">
        No shared-as names yet, so an AI sees no names at all. In the Ledger, select transactions, right-click, and choose Set shared as.
      </p>
    );
  const style = onPage ? undefined : ({ "--categories-rows": Math.min(8, Math.max(3, contacts.length)) } as CSSProperties);
  return (
    <>
      <p className="field__hint">An AI sees only the shared-as name. The nickname is only for you, and stays on this computer.</p>
      <p className="field__hint">Keywords: transactions containing one are shared as that name. Ones you set by hand stay as they are.</p>
      <ListSearch value={query} placeholder="Search names, nicknames or keywords" onChange={setQuery} />
      <div className="categories__head names__grid">
        <SortHeading label="Nickname (only you)" column="nickname" sort={sort} onSort={onSort} />
        <SortHeading label="Shared as (AI)" column="shared" sort={sort} onSort={onSort} />
        <span>Keywords</span>
        <span className="categories__cell">
          <SortHeading label="Transactions" column="transactions" sort={sort} onSort={onSort} />
        </span>
        <span />
      </div>
      <ul className={onPage ? "categories__manage names__grid categories__manage--page" : "categories__manage names__grid"} style={style}>
        {shown.length === 0 ? (
          <li className="field__hint categories__empty">No name or keyword matches “{query.trim()}”.</li>
        ) : (
          shown.map((c) => <NameEntry key={c.id} contact={c} onError={onError} />)
        )}
      </ul>
    </>
  );
}

export function NameEntry({ contact, onError }: { contact: Contact; onError: (message: string) => void }) {
  const [typed, setTyped] = useState(contact.nickname ?? "");
  const [showExceptions, setShowExceptions] = useState(false);
  useEffect(() => setTyped(contact.nickname ?? ""), [contact.nickname]);

  const commit = () => {
    const next = typed.trim() === "" ? null : typed.trim();
    if (next === contact.nickname) return;
    api.contacts_nickname(contact.id, next).catch((e) => {
      setTyped(contact.nickname ?? "");
      onError(errorText(e));
    });
  };
  const uses = `${contact.uses} transaction${contact.uses === 1 ? "" : "s"}`;
  return (
    <li className="categories__row">
      <input
        className="input categories__name"
        value={typed}
        placeholder="Add a nickname"
        title={typed}
        aria-label={`Nickname for ${contact.name}`}
        onChange={(e) => setTyped(fitText(e.target.value, MAX_NICKNAME, trimmedCount))}
        onBlur={commit}
        onKeyDown={editKeys(() => setTyped(contact.nickname ?? ""))}
      />
      <span className="names__shared">{contact.name}</span>
      <KeywordList
        rules={contact.rules}
        owner={contact.name}
        onAdd={(phrase) => api.contacts_rule_add(phrase, contact.id)}
        onRemove={(id) => api.contacts_rule_remove(id)}
      >
        {contact.exceptions.length > 0 && (
          <Button size="sm" aria-expanded={showExceptions} onClick={() => setShowExceptions((s) => !s)}>
            {contact.exceptions.length} exception{contact.exceptions.length === 1 ? "" : "s"}
          </Button>
        )}
      </KeywordList>
      <span className="categories__cell categories__count">{contact.uses}</span>
      <RemoveConfirm
        reset={contact.nickname}
        hint={contact.uses > 0 ? `No transactions are deleted. The ${uses} will be sent with no name.` : "No transactions use it."}
        onRemove={() => void api.contacts_remove(contact.id).catch((e) => onError(errorText(e)))}
      />
      {showExceptions && (
        <ExceptionList
          items={contact.exceptions.map((d) => ({ id: d, text: d }))}
          onFollow={(descriptions) => void api.contacts_follow(descriptions).catch((e) => onError(errorText(e)))}
        />
      )}
    </li>
  );
}

export function NamesDialog({
  open,
  contacts,
  onClose,
  onError,
}: {
  open: boolean;
  contacts: readonly Contact[];
  onClose: () => void;
  onError: (message: string) => void;
}) {
  return (
    <Dialog
      open={open}
      title="Shared as and nicknames"
      onClose={onClose}
      wide
      fills
      actions={
        <Button variant="primary" onClick={onClose}>
          Done
        </Button>
      }
    >
      {open && <NamesList contacts={contacts} open={open} onError={onError} />}
    </Dialog>
  );
}

export function NicknameEdit({
  initial,
  confirm,
  onSave,
  onCancel,
}: {
  initial: string;
  confirm: string;
  onSave: (nickname: string | null) => void;
  onCancel?: () => void;
}) {
  const [text, setText] = useState(initial);
  const save = () => onSave(text.trim() === "" ? null : text.trim());
  return (
    <div className="nickname-edit">
      <input
        className="input input--grow"
        autoFocus
        value={text}
        placeholder="James"
        aria-label="Nickname"
        onChange={(e) => setText(fitText(e.target.value, MAX_NICKNAME, trimmedCount))}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            save();
          } else if (e.key === "Escape" && onCancel) {
            e.preventDefault();
            e.stopPropagation();
            onCancel();
          }
        }}
      />
      <Button size="sm" variant="primary" onClick={save}>
        {confirm}
      </Button>
      {onCancel && (
        <Button size="sm" onClick={onCancel}>
          Cancel
        </Button>
      )}
    </div>
  );
}

export function NicknameDialog({
  open,
  contact,
  onClose,
  onSave,
}: {
  open: boolean;
  contact: Contact | null;
  onClose: () => void;
  onSave: (nickname: string | null) => void;
}) {
  return (
    <Dialog open={open} title={contact ? `Nickname for ${contact.name}` : "Nickname"} onClose={onClose} actions={<Button onClick={onClose}>Cancel</Button>}>
      <p className="field__hint">{nicknameExplanation} Leave it empty to clear it.</p>
      {open && contact && <NicknameEdit key={contact.id} initial={contact.nickname ?? ""} confirm="Save" onSave={onSave} />}
    </Dialog>
  );
}
