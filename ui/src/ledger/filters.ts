// The ledger's filters and order: the filter record with its defaults, the
// named date periods, the reading of typed amount bounds, the test of one row,
// the sort with its tie-breaks, the option lists of the filter bar and the
// totals per currency. Pure functions over the rows `ledger_list` answers; no
// command is sent when a filter or the order changes.
import { rowDay } from "../formats";
import type { LedgerRow } from "../types";
import type { ColumnKey } from "./columns";

export interface LedgerFilters {
  account: string | null;
  direction: "all" | "out" | "in";
  /** A date text yyyy-mm-dd, inclusive. */
  from: string | null;
  to: string | null;
  /** As typed; filters only when it reads as an amount. */
  amountMin: string;
  amountMax: string;
  search: string;
  unverifiedOnly: boolean;
  /** A category id, or "none" for rows with no category. */
  category: string | null;
  /** A shared-as name, "none" or "any". */
  shared: string | null;
  /** "=" followed by a nickname, "none" or "any". */
  nickname: string | null;
  attachment: "any" | "none" | null;
}

export const DEFAULT_FILTERS: LedgerFilters = {
  account: null,
  direction: "all",
  from: null,
  to: null,
  amountMin: "",
  amountMax: "",
  search: "",
  unverifiedOnly: false,
  category: null,
  shared: null,
  nickname: null,
  attachment: null,
};

export interface LedgerOrder {
  key: ColumnKey;
  descending: boolean;
}

export const DEFAULT_ORDER: LedgerOrder = { key: "date", descending: true };

/** Whether the filter bar is open; "hidden" means closed. */
export const FILTERS_KEY = "quillomere.ledger.filters";

export function readFilterBarOpen(): boolean {
  try {
    return localStorage.getItem(FILTERS_KEY) !== "hidden";
  } catch {
    return true;
  }
}

export function writeFilterBarOpen(open: boolean): void {
  try {
    localStorage.setItem(FILTERS_KEY, open ? "shown" : "hidden");
  } catch {
    // The bar still opens or closes for this visit.
  }
}

const AMOUNT = /^(?:(\d+)(?:\.(\d{0,2}))?|\.(\d{1,2}))$/;

/** Cents of a typed bound, or null: commas are thousands separators only. */
export function parseAmountBound(text: string): number | null {
  const bare = text.replace(/[,\s]/g, "");
  const m = AMOUNT.exec(bare);
  if (!m) return null;
  const whole = m[1] ?? "";
  const decimals = m[1] !== undefined ? (m[2] ?? "") : m[3];
  return Number(whole || "0") * 100 + Number(decimals.padEnd(2, "0"));
}

const collator = new Intl.Collator(undefined, { sensitivity: "base", numeric: true });

/** Names compared in the page's locale, ignoring case and accents, digits read as numbers. */
export function compareNames(a: string, b: string): number {
  return a === b ? 0 : collator.compare(a, b);
}

/**
 * The lower-cased text a search looks in, made once per row: rows are
 * replaced, never changed, when the ledger is read again, so a row object
 * always has the same text.
 */
const searchTexts = new WeakMap<LedgerRow, string>();
function searchText(row: LedgerRow): string {
  let text = searchTexts.get(row);
  if (text === undefined) {
    text = `${row.description ?? ""} ${row.shared_as ?? ""} ${row.nickname ?? ""}`.toLowerCase();
    searchTexts.set(row, text);
  }
  return text;
}

export function matchesFilters(row: LedgerRow, f: LedgerFilters): boolean {
  return filterTest(f)(row);
}

/**
 * The test of one row against the filters, with the amount bounds and the
 * search read once rather than once per row: a ledger of tens of thousands of
 * rows is filtered on every keystroke.
 */
export function filterTest(f: LedgerFilters): (row: LedgerRow) => boolean {
  const min = parseAmountBound(f.amountMin);
  const max = parseAmountBound(f.amountMax);
  const search = f.search.trim().toLowerCase();
  const dated = f.from !== null || f.to !== null;
  const nickname = f.nickname !== null && f.nickname !== "none" && f.nickname !== "any" ? f.nickname.slice(1) : null;
  return (row) => {
    if (f.account !== null && row.account_id !== f.account) return false;
    if (f.direction !== "all" && row.direction !== f.direction) return false;
    if (dated) {
      const day = rowDay(row, true);
      if (day === null) return false;
      if (f.from !== null && day < f.from) return false;
      if (f.to !== null && day > f.to) return false;
    }
    if (min !== null && row.amount < min) return false;
    if (max !== null && row.amount > max) return false;
    if (f.shared !== null) {
      if (f.shared === "none" ? row.shared_as !== null : f.shared === "any" ? row.shared_as === null : row.shared_as !== f.shared)
        return false;
    }
    if (f.unverifiedOnly && row.verified) return false;
    if (f.category !== null && (f.category === "none" ? row.category_id !== null : row.category_id !== f.category))
      return false;
    if (f.nickname === "none" && row.nickname !== null) return false;
    if (f.nickname === "any" && row.nickname === null) return false;
    if (nickname !== null && row.nickname !== nickname) return false;
    if (f.attachment === "any" && row.attachments.length === 0) return false;
    if (f.attachment === "none" && row.attachments.length > 0) return false;
    if (search !== "" && !searchText(row).includes(search)) return false;
    return true;
  };
}

export function filtersActive(f: LedgerFilters): boolean {
  return (
    f.account !== null ||
    f.direction !== "all" ||
    f.from !== null ||
    f.to !== null ||
    parseAmountBound(f.amountMin) !== null ||
    parseAmountBound(f.amountMax) !== null ||
    f.search.trim() !== "" ||
    f.unverifiedOnly ||
    f.category !== null ||
    f.shared !== null ||
    f.nickname !== null ||
    f.attachment !== null
  );
}

/** Filter groups on, the search not counted. */
export function filtersOnCount(f: LedgerFilters): number {
  return [
    f.account !== null,
    f.direction !== "all",
    f.from !== null || f.to !== null,
    parseAmountBound(f.amountMin) !== null || parseAmountBound(f.amountMax) !== null,
    f.unverifiedOnly,
    f.category !== null,
    f.shared !== null,
    f.nickname !== null,
    f.attachment !== null,
  ].filter(Boolean).length;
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

/** The rows that pass the filters, in order. */
export function orderLedgerRows(rows: readonly LedgerRow[], order: LedgerOrder, filters: LedgerFilters): LedgerRow[] {
  return sortLedgerRows(rows.filter(filterTest(filters)), order);
}

const DESCENDING_FIRST: ReadonlySet<ColumnKey> = new Set(["date", "out", "in", "balance", "attachment"]);

export function toggleLedgerOrder(order: LedgerOrder, key: ColumnKey): LedgerOrder {
  if (order.key === key) return { key, descending: !order.descending };
  return { key, descending: DESCENDING_FIRST.has(key) };
}

export type PeriodId = "this-month" | "last-month" | "last-3-months" | "this-year";

export const PERIODS: readonly { id: PeriodId; label: string }[] = [
  { id: "this-month", label: "This month" },
  { id: "last-month", label: "Last month" },
  { id: "last-3-months", label: "Last 3 months" },
  { id: "this-year", label: "This year" },
];

const pad = (n: number, width = 2) => String(n).padStart(width, "0");
const dayText = (d: Date) => `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

/** The first and last day of a period, from the local calendar date of `now`. */
export function periodRange(id: PeriodId, now: Date = new Date()): { from: string; to: string } {
  const y = now.getFullYear();
  const m = now.getMonth();
  // Day 0 of a month is the last day of the one before; Date rolls months across years.
  switch (id) {
    case "this-month":
      return { from: dayText(new Date(y, m, 1)), to: dayText(new Date(y, m + 1, 0)) };
    case "last-month":
      return { from: dayText(new Date(y, m - 1, 1)), to: dayText(new Date(y, m, 0)) };
    case "last-3-months":
      return { from: dayText(new Date(y, m - 2, 1)), to: dayText(new Date(y, m + 1, 0)) };
    case "this-year":
      return { from: dayText(new Date(y, 0, 1)), to: dayText(new Date(y, 11, 31)) };
  }
}

export function periodOf(f: LedgerFilters, now: Date = new Date()): PeriodId | null {
  for (const { id } of PERIODS) {
    const range = periodRange(id, now);
    if (range.from === f.from && range.to === f.to) return id;
  }
  return null;
}

export interface LedgerChoices {
  accounts: { id: string; label: string }[];
  sharedNames: { name: string; nickname: string | null }[];
  nicknames: string[];
  /** Rows from statements not stored as fact. */
  unverified: number;
  /** Of those, the rows checked day by day against a balance printed once per day. */
  checkedDayByDay: number;
  /** The totals of every row, as `totalsByCurrency` gives them: what is shown while no filter is on. */
  totals: CurrencyTotals[];
}

/**
 * The filter bar's option lists, the count of unchecked rows and the totals
 * of every row, gathered in one pass over the rows: the ledger opens with
 * every row shown, and a hundred thousand of them are not walked twice.
 */
export function ledgerChoices(rows: readonly LedgerRow[]): LedgerChoices {
  const labels = new Map<string, string>();
  const names = new Map<string, string | null>();
  const nicknames = new Set<string>();
  const totals = new Totals();
  let unverified = 0;
  let checkedDayByDay = 0;
  // A statement's rows come together and share its account, so a row like the one before adds nothing new.
  let before: LedgerRow | null = null;
  for (const r of rows) {
    const sameAccount = r.account_id === before?.account_id && r.account_label === before.account_label;
    if (r.account_id !== null && r.account_label !== null && !sameAccount) labels.set(r.account_id, r.account_label);
    if (r.shared_as && (r.shared_as !== before?.shared_as || r.nickname !== before.nickname)) names.set(r.shared_as, r.nickname);
    if (r.nickname && r.nickname !== before?.nickname) nicknames.add(r.nickname);
    if (!r.verified) {
      unverified++;
      if (r.checked_day_by_day) checkedDayByDay++;
    }
    totals.add(r);
    before = r;
  }
  return {
    accounts: [...labels].map(([id, label]) => ({ id, label })).sort((a, b) => a.label.localeCompare(b.label)),
    sharedNames: [...names].map(([name, nickname]) => ({ name, nickname })).sort((a, b) => compareNames(a.name, b.name)),
    nicknames: [...nicknames].sort(compareNames),
    unverified,
    checkedDayByDay,
    totals: totals.sorted(),
  };
}

export function accountOptions(rows: readonly LedgerRow[]): { id: string; label: string }[] {
  return ledgerChoices(rows).accounts;
}

export function sharedAsOptions(rows: readonly LedgerRow[]): { name: string; nickname: string | null }[] {
  return ledgerChoices(rows).sharedNames;
}

export function nicknameOptions(rows: readonly LedgerRow[]): string[] {
  return ledgerChoices(rows).nicknames;
}

export interface CurrencyTotals {
  currency: string;
  inCents: number;
  outCents: number;
  count: number;
}

export const NO_ACCOUNT = "no account";

/**
 * Sums per currency of the given rows, with how many of them each currency
 * has. Amounts of statements nobody has checked are counted as shown but left
 * out of the sums: their figures are not proven, and the ledger's warning
 * tells the person they count in no total.
 */
export function totalsByCurrency(rows: readonly LedgerRow[]): CurrencyTotals[] {
  const totals = new Totals();
  for (const r of rows) totals.add(r);
  return totals.sorted();
}

/** Sums per currency being gathered; the group of the last row is kept at hand, since neighbours mostly share one. */
class Totals {
  private readonly groups = new Map<string, CurrencyTotals>();
  private last: CurrencyTotals | null = null;

  add(r: LedgerRow): void {
    const currency = r.currency ?? NO_ACCOUNT;
    let group = this.last;
    if (group === null || group.currency !== currency) {
      group = this.groups.get(currency) ?? null;
      if (group === null) {
        group = { currency, inCents: 0, outCents: 0, count: 0 };
        this.groups.set(currency, group);
      }
      this.last = group;
    }
    group.count += 1;
    if (!r.verified) return;
    if (r.direction === "in") group.inCents += r.amount;
    else group.outCents += r.amount;
  }

  sorted(): CurrencyTotals[] {
    return [...this.groups.values()].sort((a, b) => a.currency.localeCompare(b.currency));
  }
}
