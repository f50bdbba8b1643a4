import type { CSSProperties, ReactNode } from "react";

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
