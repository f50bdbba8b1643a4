// The pieces the category and shared-as dialogs share: sort headings and the
// list search, the searchable pick list, an order that does not jump while a list is open, the rule
// field with its preview line, the follow-or-set-by-hand question, the
// keyword list of a row and its exception list. They hold no records; the
// callers give the data and the commands.
import { X } from "lucide-react";
import { useEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type ReactNode } from "react";
import { Button, Checkbox } from "../primitives";
import { fitText, MAX_PHRASE, phraseCount, type ListSort } from "./phrases";

export function SortHeading({
  label,
  column,
  sort,
  onSort,
}: {
  label: string;
  column: string;
  sort: ListSort;
  onSort: (column: string) => void;
}) {
  const on = sort.key === column;
  const direction = sort.descending ? "descending" : "ascending";
  return (
    <button
      type="button"
      className="categories__sort"
      aria-label={on ? `${label}, sorted ${direction}. Reverse` : `Sort by ${label}`}
      onClick={() => onSort(column)}
    >
      {label}
      {on && <span aria-hidden="true">{sort.descending ? " ↓" : " ↑"}</span>}
    </button>
  );
}

export function ListSearch({ value, placeholder, onChange }: { value: string; placeholder: string; onChange: (text: string) => void }) {
  return (
    <input
      type="search"
      className="input categories__search"
      value={value}
      placeholder={placeholder}
      aria-label={placeholder}
      onChange={(e) => onChange(e.target.value)}
    />
  );
}

/** A list to pick one entry from, under its own search field: the matches,
 *  or a sentence saying nothing matches. Enter picks the only match left,
 *  unless `onEnter` is null because picking is not possible just now. The
 *  list is as tall as `rows` rows, so it does not jump while it narrows. */
export function SearchPicks<T extends { id: string | number }>({
  query,
  onQuery,
  label,
  what,
  shown,
  rows,
  onEnter,
  children,
}: {
  query: string;
  onQuery: (text: string) => void;
  label: string;
  /** The entries named in "No … matches". */
  what: string;
  shown: readonly T[];
  rows: number;
  onEnter: ((item: T) => void) | null;
  children: (item: T) => ReactNode;
}) {
  const style = { "--categories-rows": rows } as CSSProperties;
  return (
    <>
      <input
        type="search"
        className="input categories__search"
        autoFocus
        value={query}
        placeholder={label}
        aria-label={label}
        onChange={(e) => onQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && shown.length === 1 && onEnter) {
            e.preventDefault();
            onEnter(shown[0]);
          }
        }}
      />
      {shown.length === 0 ? (
        <p className="field__hint categories__none" style={style}>
          No {what} matches “{query.trim()}”.
        </p>
      ) : (
        <ul className="categories__picks" style={style}>
          {shown.map((item) => (
            <li key={item.id}>{children(item)}</li>
          ))}
        </ul>
      )}
    </>
  );
}

/** Rows in the order they were last shown, new ones after them in sorted order, until the stamp changes. */
export function useKeptOrder<T>(rows: readonly T[], keyOf: (row: T) => string, compare: (a: T, b: T) => number, stamp: string): T[] {
  const kept = useRef<{ stamp: string; order: string[] }>({ stamp, order: [] });
  if (kept.current.stamp !== stamp) kept.current = { stamp, order: [] };
  const byKey = new Map(rows.map((r) => [keyOf(r), r]));
  const known = new Set(kept.current.order);
  const first = kept.current.order.filter((k) => byKey.has(k)).map((k) => byKey.get(k)!);
  const rest = rows.filter((r) => !known.has(keyOf(r))).sort(compare);
  const result = [...first, ...rest];
  kept.current.order = result.map(keyOf);
  return result;
}

/** A preview of what a phrase would catch, as the preview commands answer. */
export interface PreviewLike {
  matches: number;
  chosen: number;
  longer: number;
  taken_by: string | null;
}

/**
 * The preview of `phrase`, asked for 150 ms after the phrase or the rows last
 * changed; an answer that arrives after a later change is dropped, and a
 * failure shows no preview. A blank phrase has none.
 */
export function useRulePreview<P extends PreviewLike>(
  open: boolean,
  phrase: string,
  rowsKey: string,
  ask: (phrase: string) => Promise<P>,
): P | null {
  const [preview, setPreview] = useState<P | null>(null);
  const asking = useRef(ask);
  asking.current = ask;
  useEffect(() => {
    if (!open || phrase.trim() === "") {
      setPreview(null);
      return;
    }
    let current = true;
    const timer = setTimeout(() => {
      asking.current(phrase).then(
        (answer) => current && setPreview(answer),
        () => current && setPreview(null),
      );
    }, 150);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [open, phrase, rowsKey]);
  return preview;
}

export function RulePreviewHint({
  phrase,
  preview,
  moves = "Picking a category moves it.",
}: {
  phrase: string;
  preview: PreviewLike | null;
  moves?: string;
}) {
  if (phrase.trim() === "") return <p className="field__hint">Type a keyword.</p>;
  if (preview === null) return <p className="field__hint">{"\u00a0"}</p>;
  const parts = [
    preview.matches === 0
      ? "No transactions contain this yet."
      : preview.matches === 1
        ? "1 transaction contains this."
        : `${preview.matches} transactions contain this.`,
  ];
  if (preview.chosen > 0) parts.push(`${preview.chosen} you set by hand stay as they are.`);
  if (preview.longer > 0) parts.push(`${preview.longer} follow a longer rule.`);
  if (preview.taken_by !== null) parts.push(`It goes to ${preview.taken_by} now. ${moves}`);
  return (
    <p className="field__hint" aria-live="polite">
      {parts.join(" ")}
    </p>
  );
}

export function RuleField({
  label,
  ruling,
  onRuling,
  phrase,
  onPhrase,
  preview,
  moves,
}: {
  label: string;
  ruling: boolean;
  onRuling: (on: boolean) => void;
  phrase: string;
  onPhrase: (text: string) => void;
  preview: PreviewLike | null;
  moves?: string;
}) {
  return (
    <section className="categories__rule" aria-label="Rule">
      <label className="categories__flag">
        <Checkbox checked={ruling} onChange={onRuling} label={`${label} these words`} />
        <span>{label}:</span>
      </label>
      <input
        className="input"
        value={phrase}
        aria-label="Keyword"
        placeholder="Keyword"
        onChange={(e) => {
          onPhrase(fitText(e.target.value, MAX_PHRASE, phraseCount));
          onRuling(true);
        }}
      />
      <RulePreviewHint phrase={phrase} preview={preview} moves={moves} />
    </section>
  );
}

export interface RuleGroup {
  phrase: string;
  where: string;
  count: number;
}

export function RuleChoice({
  groups,
  total,
  goes,
  puts,
  override,
  clearing,
  saving,
  onFollow,
  onExcept,
}: {
  groups: readonly RuleGroup[];
  total: number;
  goes: (n: number) => string;
  puts: (group: RuleGroup) => string;
  override: (words: string) => string;
  clearing?: (n: number) => string;
  saving: boolean;
  onFollow: () => void;
  onExcept: () => void;
}) {
  const taken = groups.reduce((sum, g) => sum + g.count, 0);
  const rest = total - taken;
  const follow = groups.length === 1 ? `use ${groups[0].where}` : "follow the rules";
  const except = override(taken === 1 ? "this one only" : "these only");
  const yes = clearing ? except : follow;
  const no = clearing ? follow : except;
  return (
    <div className="categories__new">
      {groups.map((g) => (
        <p key={g.phrase + g.where}>
          {g.count === total ? (total === 1 ? "It matches" : `All ${total} match`) : g.count === 1 ? "1 matches" : `${g.count} match`}
          {" your rule “"}
          {g.phrase}
          {"”, which "}
          {puts(g)}.
        </p>
      ))}
      {rest > 0 && <p>Either way, {goes(rest)}</p>}
      <p className="categories__ask">{clearing ? clearing(taken) : "Follow the rule?"}</p>
      <div className="categories__answers">
        <Button variant="primary" disabled={saving} onClick={clearing ? onExcept : onFollow}>
          Yes, {yes}
        </Button>
        <Button variant="secondary" disabled={saving} onClick={clearing ? onFollow : onExcept}>
          No, {no}
        </Button>
      </div>
      <p className="field__hint">
        The rule leaves {taken === 1 ? "it" : "them"} alone from now on if you say {clearing ? "yes" : "no"}.
      </p>
    </div>
  );
}

/** Keys of an input that commits on leaving: Enter leaves it, Escape takes the typing back without closing the dialog. */
export function editKeys(onEscape: () => void) {
  return (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      e.currentTarget.blur();
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      onEscape();
    }
  };
}

/** The removal of a list row: "Remove" asks first, with what removing leaves behind. */
export function RemoveConfirm({ hint, onRemove, reset }: { hint: string; onRemove: () => void; reset: unknown }) {
  const [asking, setAsking] = useState(false);
  // A fresh read of the row ends any question.
  useEffect(() => setAsking(false), [reset]);
  if (!asking)
    return (
      <span className="categories__cell">
        <Button size="sm" onClick={() => setAsking(true)}>
          Remove
        </Button>
      </span>
    );
  return (
    <span className="categories__confirm">
      <span className="field__hint">{hint}</span>
      <Button
        size="sm"
        variant="danger"
        onClick={() => {
          setAsking(false);
          onRemove();
        }}
      >
        Remove
      </Button>
      <Button size="sm" onClick={() => setAsking(false)}>
        Keep
      </Button>
    </span>
  );
}

/** Any failure's sentence, for a row's own problem line. */
export const failureText = (error: unknown): string => (typeof error === "string" ? error : error instanceof Error ? error.message : String(error));

export function KeywordList({
  rules,
  owner,
  onAdd,
  onRemove,
  children,
}: {
  rules: readonly { id: string; phrase: string }[];
  owner: string;
  onAdd: (phrase: string) => Promise<unknown>;
  onRemove: (id: string) => Promise<unknown>;
  children?: ReactNode;
}) {
  const [adding, setAdding] = useState(false);
  const [text, setText] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const ending = useRef(false);

  const commit = () => {
    if (ending.current) {
      ending.current = false;
      return;
    }
    if (text.trim() === "") {
      setAdding(false);
      setProblem(null);
      return;
    }
    onAdd(text).then(
      () => {
        setText("");
        setAdding(false);
        setProblem(null);
      },
      (e) => setProblem(failureText(e)),
    );
  };

  return (
    <div className="categories__phrases">
      {rules.map((r) => (
        <span key={r.id} className="categories__phrase">
          {r.phrase}
          <button
            type="button"
            className="categories__unphrase"
            aria-label={`Stop looking for ${r.phrase}`}
            title="Remove"
            onClick={() => onRemove(r.id).then(() => setProblem(null), (e) => setProblem(failureText(e)))}
          >
            <X size={12} strokeWidth={2} aria-hidden="true" />
          </button>
        </span>
      ))}
      {adding ? (
        <input
          className="input categories__add"
          autoFocus
          value={text}
          placeholder="Keyword"
          aria-label={`New keyword for ${owner}`}
          onChange={(e) => {
            setText(fitText(e.target.value, MAX_PHRASE, phraseCount));
            setProblem(null);
          }}
          onBlur={commit}
          onKeyDown={editKeys(() => {
            ending.current = true;
            setText("");
            setAdding(false);
            setProblem(null);
          })}
        />
      ) : (
        <Button
          size="sm"
          onClick={() => {
            ending.current = false;
            setAdding(true);
          }}
        >
          + Add
        </Button>
      )}
      {children}
      {problem !== null && (
        <span className="categories__problem" role="alert">
          {problem}
        </span>
      )}
    </div>
  );
}

export function ExceptionList({ items, onFollow }: { items: readonly { id: string; text: string }[]; onFollow: (ids: string[]) => void }) {
  if (items.length === 0) return null;
  return (
    <ul className="categories__exceptions">
      {items.map((item) => (
        <li key={item.id}>
          <span className="categories__exception" title={item.text}>
            {item.text}
          </span>
          <Button size="sm" onClick={() => onFollow([item.id])}>
            Follow the rule
          </Button>
        </li>
      ))}
      {items.length > 1 && (
        <li>
          <Button size="sm" variant="secondary" onClick={() => onFollow(items.map((i) => i.id))}>
            Follow the rule for all {items.length}
          </Button>
        </li>
      )}
    </ul>
  );
}
