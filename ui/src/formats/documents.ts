// The kinds, marks and labels of documents and twins, and the money figures
// the home screen draws from the money context.
import type { DocTypeInfo, DocTypeKey, DocumentRow, LibraryFile, MoneyContext, MoneyRow } from "../types";
import { isNote } from "./names";

type Twinned = Pick<DocumentRow, "duplicate_of" | "same_date_as">;

/** "note" for a name ending in .md; else the record's type; else "unknown". */
export function docKind(record: Pick<DocumentRow, "doc_type"> | null | undefined, name?: string | null): DocTypeKey {
  if (name && isNote(name)) return "note";
  return record?.doc_type ?? "unknown";
}

/** How many files there are of each kind, each file's kind read from the record of the same path. */
export function countByKind(
  files: readonly Pick<LibraryFile, "path">[],
  byPath: ReadonlyMap<string, Pick<DocumentRow, "doc_type">>,
): Partial<Record<DocTypeKey, number>> {
  const counts: Partial<Record<DocTypeKey, number>> = {};
  for (const file of files) {
    const kind = docKind(byPath.get(file.path), file.path);
    counts[kind] = (counts[kind] ?? 0) + 1;
  }
  return counts;
}

export const isTwin = (record: Twinned): boolean => record.duplicate_of !== null || record.same_date_as !== null;

export function twinLabel(record: Twinned | null | undefined): string | null {
  if (!record) return null;
  if (record.duplicate_of) return record.duplicate_of.proven ? "Duplicate" : "May be a duplicate";
  if (record.same_date_as) return "Same date twice";
  return null;
}

export function twinExplanation(record: Twinned): string | null {
  if (record.duplicate_of)
    return `The same statement as ${record.duplicate_of.path}. Its figures are counted twice until you remove one.`;
  if (record.same_date_as)
    return `Another statement for this account has the same date, ${record.same_date_as}, with different figures. Both are counted.`;
  return null;
}

/** The records, in order, that are twins, or unproven, not discarded and of a readable type. */
export function needsReviewList<R extends DocumentRow>(records: readonly R[], types: readonly DocTypeInfo[]): R[] {
  const readable = new Set(types.filter((t) => t.readable).map((t) => t.doc_type));
  return records.filter(
    (r) => isTwin(r) || (!r.verified && r.review !== "discarded" && readable.has(r.doc_type ?? "unknown")),
  );
}

type Waiting = Pick<DocumentRow, "duplicate_of" | "same_date_as" | "review" | "checked_day_by_day" | "reading" | "doc_type">;

/**
 * Why a document of the needs-review list waits, as its line in the review
 * list says: the first that holds of a twin, rows waiting for the person
 * (checked day by day, or not checked), and what became of its reading.
 */
function waitingKind(d: Waiting): keyof typeof WAITING {
  if (d.duplicate_of) return "duplicate";
  if (d.same_date_as) return "same_date";
  if (d.review === "unchecked") return d.checked_day_by_day ? "day_by_day" : "to_confirm";
  if (d.reading !== null) return d.reading;
  return d.doc_type === "bank_statement" ? "not_understood" : "nothing_read";
}

// What waits, in the order it is told, for one and for several: what is
// true of each kind, so that a scan or a locked file is never said to have
// figures that did not add up.
const WAITING = {
  to_confirm: ["statement waiting for you to confirm its rows", "statements waiting for you to confirm their rows"],
  day_by_day: [
    "statement checked day by day and waiting for you to confirm it",
    "statements checked day by day and waiting for you to confirm them",
  ],
  duplicate: ["statement that may be a duplicate", "statements that may be duplicates"],
  same_date: ["statement with the same date as another", "statements with the same date as another"],
  figures_disagree: ["statement whose figures did not add up", "statements whose figures did not add up"],
  undecided: [
    "statement whose figures could not be checked against its balances",
    "statements whose figures could not be checked against their balances",
  ],
  not_understood: ["statement whose figures Quillomere could not read", "statements whose figures Quillomere could not read"],
  no_table: ["file with no table of transactions on it", "files with no table of transactions on them"],
  scan: ["scan with no text to read", "scans with no text to read"],
  locked: ["file locked with a password", "files locked with a password"],
  unreadable: ["file that could not be read as a PDF", "files that could not be read as a PDF"],
  not_read: ["file not read yet", "files not read yet"],
  nothing_read: ["file nothing could be read from", "files nothing could be read from"],
} as const;

/**
 * What the documents of the needs-review list wait for, counted by kind in
 * one sentence: "2 statements waiting for you to confirm their rows, 1 scan
 * with no text to read and 1 statement whose figures did not add up."; null
 * when nothing waits.
 */
export function waitingText(documents: readonly Waiting[]): string | null {
  const counts = new Map<keyof typeof WAITING, number>();
  for (const d of documents) {
    const kind = waitingKind(d);
    counts.set(kind, (counts.get(kind) ?? 0) + 1);
  }
  const parts = (Object.keys(WAITING) as (keyof typeof WAITING)[])
    .filter((kind) => counts.has(kind))
    .map((kind) => {
      const n = counts.get(kind)!;
      return `${n} ${WAITING[kind][n === 1 ? 0 : 1]}`;
    });
  if (parts.length === 0) return null;
  const last = parts.pop()!;
  return `${parts.length > 0 ? `${parts.join(", ")} and ${last}` : last}.`;
}

type DatedRow = Pick<MoneyRow, "occurred_on" | "doc_date">;

/**
 * The day a transaction row is dated by, on every page that lists rows: its
 * own date, else its statement's, cut to the year-month-day. A date too short
 * to hold a whole day is kept as it is, so the money cards still count a row
 * dated "2026-03" in March; with `wholeDay` it is no day at all, as the
 * ledger's date bounds need.
 */
export function rowDay(row: DatedRow, wholeDay = false): string | null {
  const date = row.occurred_on ?? row.doc_date;
  if (date === null) return null;
  if (date.length < 10) return wholeDay ? null : date;
  return date.slice(0, 10);
}

/** The latest year-month among the rows' days; null when no row has a day. */
export function latestMonth(context: Pick<MoneyContext, "transactions">): string | null {
  let latest: string | null = null;
  for (const row of context.transactions) {
    const day = rowDay(row);
    if (!day) continue;
    const month = day.slice(0, 7);
    if (latest === null || month > latest) latest = month;
  }
  return latest;
}

export interface CurrencyTotal {
  currency: string;
  cents: number;
}

export interface MonthTotals {
  /** Per currency, in the locale's text order; empty without rows. */
  totals: CurrencyTotal[];
  /** Different accounts among the rows. */
  accounts: number;
  excluded: number;
}

/** The sums per currency of one direction's rows in one month, with their accounts. */
export function monthTotals(context: MoneyContext, direction: MoneyRow["direction"], yearMonth: string): MonthTotals {
  const rows = context.transactions.filter((r) => r.direction === direction && (rowDay(r) ?? "").startsWith(yearMonth));
  const sums = new Map<string, number>();
  for (const r of rows) sums.set(r.currency, (sums.get(r.currency) ?? 0) + r.amount_cents);
  const totals = [...sums].map(([currency, cents]) => ({ currency, cents }));
  totals.sort((a, b) => a.currency.localeCompare(b.currency));
  return { totals, accounts: new Set(rows.map((r) => r.account_id)).size, excluded: context.excluded_documents };
}
