// The heads of a list of records: a column heading that sorts by it, and the
// search field above the list.
import type { ListSort } from "./phrases";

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
