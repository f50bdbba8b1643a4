// The ledger's filters and order: the filter record with its defaults, the
// named date periods, the reading of typed amount bounds, the test of one row,
// the sort with its tie-breaks, the option lists of the filter bar and the
// totals per currency. Pure functions over the rows `ledger_list` answers; no
// command is sent when a filter or the order changes.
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

/** The date a row is filtered and sorted by: its own, else its statement's, cut to a day. */
function rowDay(row: LedgerRow): string | null {
  const date = row.occurred_on ?? row.doc_date;
  if (date === null || date.length < 10) return null;
  return date.slice(0, 10);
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
      const day = rowDay(row);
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

/** Date texts of one fixed form order the same way as text and as names; the plain compare is far quicker. */
const DAY_TEXT = /^\d{4}-\d{2}-\d{2}/;
function compareDates(a: string, b: string): number {
  if (a === b) return 0;
  if (DAY_TEXT.test(a) && DAY_TEXT.test(b) && a.length === b.length) return a < b ? -1 : 1;
  return compareNames(a, b);
}

/**
 * The place of every distinct text in the order `compare` gives, texts it
 * finds equal sharing one place. Comparing names in the page's locale is
 * slow, and a ledger holds far fewer distinct texts than rows, so each text
 * is compared a few times here instead of at every step of the row sort.
 */
function ranks(texts: Iterable<string>, compare: (a: string, b: string) => number): Map<string, number> {
  const distinct = [...new Set(texts)].sort(compare);
  const places = new Map<string, number>();
  let place = 0;
  distinct.forEach((text, i) => {
    if (i > 0 && compare(distinct[i - 1], text) !== 0) place++;
    places.set(text, place);
  });
  return places;
}

/** The rows in the order's sequence, ties broken by statement date, then position; stable. */
export function sortLedgerRows(rows: readonly LedgerRow[], order: LedgerOrder): LedgerRow[] {
  const sign = order.descending ? -1 : 1;
  const values = rows.map((row) => sortValue(row, order.key));
  let numbers: number[];
  if (values.every((v): v is number => typeof v === "number")) numbers = values;
  else {
    const texts = values.map(String);
    const place = ranks(texts, order.key === "date" ? compareDates : compareNames);
    numbers = texts.map((t) => place.get(t)!);
  }
  const docDates = rows.map((row) => row.doc_date ?? "");
  const docPlace = ranks(docDates, compareDates);
  const keyed = rows.map((row, i) => ({ row, value: numbers[i], doc: docPlace.get(docDates[i])! }));
  keyed.sort((a, b) => sign * (a.value - b.value || a.doc - b.doc || a.row.position - b.row.position));
  return keyed.map((k) => k.row);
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

export function accountOptions(rows: readonly LedgerRow[]): { id: string; label: string }[] {
  const labels = new Map<string, string>();
  for (const r of rows) if (r.account_id !== null && r.account_label !== null) labels.set(r.account_id, r.account_label);
  return [...labels].map(([id, label]) => ({ id, label })).sort((a, b) => a.label.localeCompare(b.label));
}

export function sharedAsOptions(rows: readonly LedgerRow[]): { name: string; nickname: string | null }[] {
  const names = new Map<string, string | null>();
  for (const r of rows) if (r.shared_as) names.set(r.shared_as, r.nickname);
  return [...names].map(([name, nickname]) => ({ name, nickname })).sort((a, b) => compareNames(a.name, b.name));
}

export function nicknameOptions(rows: readonly LedgerRow[]): string[] {
  const names = new Set<string>();
  for (const r of rows) if (r.nickname) names.add(r.nickname);
  return [...names].sort(compareNames);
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
  const groups = new Map<string, CurrencyTotals>();
  for (const r of rows) {
    const currency = r.currency ?? NO_ACCOUNT;
    let group = groups.get(currency);
    if (!group) {
      group = { currency, inCents: 0, outCents: 0, count: 0 };
      groups.set(currency, group);
    }
    group.count += 1;
    if (!r.verified) continue;
    if (r.direction === "in") group.inCents += r.amount;
    else group.outCents += r.amount;
  }
  return [...groups.values()].sort((a, b) => a.currency.localeCompare(b.currency));
}
