// The ledger's filters: the filter record with its defaults, the reading of
// typed amount bounds, the test of one row, the option lists of the filter bar
// and the totals per currency. The order lives in order.ts and the named
// periods in periods.ts; both are answered from here too. Pure functions over
// the rows `ledger_list` answers; no command is sent when a filter or the
// order changes.
import { rowDay } from "../formats";
import type { LedgerRow } from "../types";
import { compareNames, sortLedgerRows, type LedgerOrder } from "./order";

export * from "./order";
export * from "./periods";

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

/** The rows that pass the filters, in order. */
export function orderLedgerRows(rows: readonly LedgerRow[], order: LedgerOrder, filters: LedgerFilters): LedgerRow[] {
  return sortLedgerRows(rows.filter(filterTest(filters)), order);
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
  /** False for the rows without an account: their currencies are not known to be one, so they are never summed. */
  counted: boolean;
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
        group = { currency, inCents: 0, outCents: 0, count: 0, counted: r.currency !== null };
        this.groups.set(currency, group);
      }
      this.last = group;
    }
    group.count += 1;
    if (!r.verified || !group.counted) return;
    if (r.direction === "in") group.inCents += r.amount;
    else group.outCents += r.amount;
  }

  sorted(): CurrencyTotals[] {
    return [...this.groups.values()].sort((a, b) => a.currency.localeCompare(b.currency));
  }
}
