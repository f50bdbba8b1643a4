// The ledger's order: the column it is sorted by and which way, the sort with
// its tie-breaks (the statement's date, then the place on it), and the names
// compare that the sort and the filter bar's option lists share. Pure
// functions over the rows `ledger_list` answers.
import type { LedgerRow } from "../types";
import type { ColumnKey } from "./columns";

export interface LedgerOrder {
  key: ColumnKey;
  descending: boolean;
}

export const DEFAULT_ORDER: LedgerOrder = { key: "date", descending: true };

const collator = new Intl.Collator(undefined, { sensitivity: "base", numeric: true });

/** Names compared in the page's locale, ignoring case and accents, digits read as numbers. */
export function compareNames(a: string, b: string): number {
  return a === b ? 0 : collator.compare(a, b);
}

function sortValue(row: LedgerRow, key: ColumnKey): string | number {
  switch (key) {
    case "date":
      return row.occurred_on ?? row.doc_date ?? "";
    case "description":
      return row.description ?? row.shared_as ?? "";
    case "out":
      return row.direction === "out" ? row.amount : -1;
    case "in":
      return row.direction === "in" ? row.amount : -1;
    case "balance":
      return row.balance_after;
    case "attachment":
      return row.attachments.length;
    case "category":
      return row.category_name ?? "";
    case "account":
      return row.account_label ?? "";
    case "shared":
      return row.shared_as ?? "";
    case "nickname":
      return row.nickname ?? "";
    case "statement":
      return row.relative;
  }
}

const isDigit = (s: string, i: number) => {
  const c = s.charCodeAt(i);
  return c >= 48 && c <= 57;
};

/** Whether a text begins with a date of the form yyyy-mm-dd. */
function isDayText(s: string): boolean {
  return (
    s.length >= 10 &&
    s.charCodeAt(4) === 45 &&
    s.charCodeAt(7) === 45 &&
    isDigit(s, 0) &&
    isDigit(s, 1) &&
    isDigit(s, 2) &&
    isDigit(s, 3) &&
    isDigit(s, 5) &&
    isDigit(s, 6) &&
    isDigit(s, 8) &&
    isDigit(s, 9)
  );
}

/** Date texts of one fixed form order the same way as text and as names; the plain compare is far quicker. */
function compareDates(a: string, b: string): number {
  if (a === b) return 0;
  if (a.length === b.length && isDayText(a) && isDayText(b)) return a < b ? -1 : 1;
  return compareNames(a, b);
}

/**
 * The place of every value in the order `compare` gives, values it finds
 * equal sharing one place, and how many places there are. Comparing names in
 * the page's locale is slow, and a ledger holds far fewer distinct texts than
 * rows, so each distinct value is compared a few times here instead of at
 * every step of the row sort. Each value is looked up once; neighbours often
 * repeat one (a statement's rows share its date), so a repeat of the last one
 * is not looked up at all.
 */
function places<T>(values: readonly T[], compare: (a: T, b: T) => number): { place: Int32Array; count: number } {
  const slots = new Map<T, number>();
  const distinct: T[] = [];
  const place = new Int32Array(values.length);
  let last: T | undefined;
  let lastSlot = 0;
  for (let i = 0; i < values.length; i++) {
    const value = values[i];
    if (i === 0 || value !== last) {
      let slot = slots.get(value);
      if (slot === undefined) {
        slot = distinct.length;
        distinct.push(value);
        slots.set(value, slot);
      }
      last = value;
      lastSlot = slot;
    }
    place[i] = lastSlot;
  }
  const byOrder = distinct.map((_, slot) => slot).sort((a, b) => compare(distinct[a], distinct[b]));
  const placeOfSlot = new Int32Array(distinct.length);
  let count = 0;
  for (let k = 0; k < byOrder.length; k++) {
    if (k > 0 && compare(distinct[byOrder[k - 1]], distinct[byOrder[k]]) !== 0) count++;
    placeOfSlot[byOrder[k]] = count;
  }
  for (let i = 0; i < place.length; i++) place[i] = placeOfSlot[place[i]];
  return { place, count: distinct.length > 0 ? count + 1 : 0 };
}

const compareNumbers = (a: number, b: number) => a - b;

/**
 * The rows in the order's sequence, ties broken by statement date, then
 * position; stable. Every key is turned into its place among the rows, and
 * the places and the row's own number are packed into one number per row
 * when they fit, so the engine's own numeric sort orders them with no
 * comparison written in script: a ledger of a hundred thousand rows is sorted
 * on every visit. Keys too many to pack are compared place by place.
 */
export function sortLedgerRows(
  rows: readonly LedgerRow[],
  order: LedgerOrder,
  /** The largest packed key; only tests lower it, to reach the comparing path with few rows. */
  packedLimit: number = Number.MAX_SAFE_INTEGER,
): LedgerRow[] {
  const n = rows.length;
  if (inOrder(rows, order)) return rows.slice();
  const raw: (string | number)[] = new Array(n);
  let allNumbers = true;
  for (let i = 0; i < n; i++) {
    const v = sortValue(rows[i], order.key);
    if (typeof v !== "number") allNumbers = false;
    raw[i] = v;
  }
  const value = allNumbers
    ? places(raw as number[], compareNumbers)
    : places(raw.map(String), order.key === "date" ? compareDates : compareNames);
  const docDates: string[] = new Array(n);
  const positions: number[] = new Array(n);
  for (let i = 0; i < n; i++) {
    docDates[i] = rows[i].doc_date ?? "";
    positions[i] = rows[i].position;
  }
  const doc = places(docDates, compareDates);
  const position = places(positions, compareNumbers);
  // Descending reverses every key but leaves equal rows in the order given.
  const up = (place: number, count: number) => (order.descending ? count - 1 - place : place);
  const sorted: LedgerRow[] = new Array(n);
  if (value.count * doc.count * position.count * n <= packedLimit) {
    const keys = new Float64Array(n);
    for (let i = 0; i < n; i++) {
      const tie = up(doc.place[i], doc.count) * position.count + up(position.place[i], position.count);
      keys[i] = (up(value.place[i], value.count) * doc.count * position.count + tie) * n + i;
    }
    keys.sort();
    for (let k = 0; k < n; k++) sorted[k] = rows[keys[k] % n];
    return sorted;
  }
  const sign = order.descending ? -1 : 1;
  const v = value.place;
  const d = doc.place;
  const p = position.place;
  const index: number[] = new Array(n);
  for (let i = 0; i < n; i++) index[i] = i;
  index.sort((a, b) => sign * (v[a] - v[b] || d[a] - d[b] || p[a] - p[b]));
  for (let k = 0; k < n; k++) sorted[k] = rows[index[k]];
  return sorted;
}

/**
 * Whether the rows already stand in the order's sequence, so the stable sort
 * would leave them as they are. The ledger is read newest first, the order
 * it opens in, so a load is usually checked in one pass instead of sorted.
 * Neighbours are compared the way the sort ranks them; the first pair out of
 * order ends the check, so a list that needs sorting costs little more.
 */
function inOrder(rows: readonly LedgerRow[], order: LedgerOrder): boolean {
  const n = rows.length;
  if (n < 2) return true;
  let numbers = true;
  for (let i = 0; i < n && numbers; i++) numbers = typeof sortValue(rows[i], order.key) === "number";
  const compareValues: (a: string | number, b: string | number) => number = numbers
    ? (a, b) => (a as number) - (b as number)
    : order.key === "date"
      ? (a, b) => compareDates(String(a), String(b))
      : (a, b) => compareNames(String(a), String(b));
  let before = rows[0];
  let beforeValue = sortValue(before, order.key);
  for (let i = 1; i < n; i++) {
    const row = rows[i];
    const value = sortValue(row, order.key);
    const c =
      compareValues(beforeValue, value) ||
      compareDates(before.doc_date ?? "", row.doc_date ?? "") ||
      before.position - row.position;
    if (order.descending ? c < 0 : c > 0) return false;
    before = row;
    beforeValue = value;
  }
  return true;
}

const DESCENDING_FIRST: ReadonlySet<ColumnKey> = new Set(["date", "out", "in", "balance", "attachment"]);

export function toggleLedgerOrder(order: LedgerOrder, key: ColumnKey): LedgerOrder {
  if (order.key === key) return { key, descending: !order.descending };
  return { key, descending: DESCENDING_FIRST.has(key) };
}
