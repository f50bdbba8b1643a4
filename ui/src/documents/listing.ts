// Which library files the documents screen lists, in what order, and how each
// row is marked. Pure functions of the files, their readings and the view.
import { docKind, isPdf, twinLabel } from "../formats";
import type { DocTypeKey, DocumentRow, LibraryFile } from "../types";

export type SortKey = "name" | "statement" | "added" | "account" | "balance";

export interface DocumentsSort {
  key: SortKey;
  descending: boolean;
}

export const START_SORT: DocumentsSort = { key: "statement", descending: true };

/** No filter, statements with no account ("none"), or one account's id. */
export type AccountFilter = null | "none" | { id: string };

export type Readings = ReadonlyMap<string, DocumentRow>;

/** The file's figures live on but the file itself is no longer on disk. */
export const isGone = (file: Pick<LibraryFile, "file_deleted_at" | "missing">): boolean =>
  file.file_deleted_at !== null || file.missing;

export const kindOf = (file: Pick<LibraryFile, "path">, readings: Readings): DocTypeKey =>
  docKind(readings.get(file.path), file.path);

// Names compare as a person reads them: numbers by value, case and accents aside.
const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });
const byName = (a: LibraryFile, b: LibraryFile) => collator.compare(a.name, b.name);

function sortValue(key: SortKey, file: LibraryFile, reading: DocumentRow | undefined): string | number | null {
  switch (key) {
    case "name":
      return file.name.toLowerCase();
    case "statement":
      return reading?.doc_date ?? null;
    case "added":
      return file.added;
    case "account":
      return reading?.account_label?.toLowerCase() ?? null;
    case "balance": {
      const text = reading?.closing_balance?.replace(/[^\d.-]/g, "") ?? "";
      const value = text === "" ? Number.NaN : Number(text);
      return Number.isFinite(value) ? value : null;
    }
  }
}

/**
 * The files in the order of the sort: files without a value go last in both
 * directions and among themselves by name; a tie is broken by name ascending.
 */
export function sortFiles(files: readonly LibraryFile[], readings: Readings, sort: DocumentsSort): LibraryFile[] {
  const keyed = files.map((file) => ({ file, value: sortValue(sort.key, file, readings.get(file.path)) }));
  keyed.sort((a, b) => {
    if (a.value === null || b.value === null) {
      if (a.value === null && b.value === null) return byName(a.file, b.file);
      return a.value === null ? 1 : -1;
    }
    let order =
      typeof a.value === "number" && typeof b.value === "number"
        ? a.value - b.value
        : collator.compare(String(a.value), String(b.value));
    if (sort.descending) order = -order;
    return order !== 0 ? order : byName(a.file, b.file);
  });
  return keyed.map((k) => k.file);
}

/** A click on a heading: the sorted column flips; another starts descending for dates and balances. */
export function nextSort(sort: DocumentsSort, key: SortKey): DocumentsSort {
  if (sort.key === key) return { key, descending: !sort.descending };
  return { key, descending: key === "statement" || key === "added" || key === "balance" };
}

export interface ListView {
  open: DocTypeKey | null;
  account: AccountFilter;
  query: string;
  sort: DocumentsSort;
}

/** The files listed for the view: a search's matches anywhere, else the open folder's files; then the account filter and the sort. */
export function listedFiles(files: readonly LibraryFile[], readings: Readings, view: ListView): LibraryFile[] {
  const query = view.query.trim().toLowerCase();
  let shown: LibraryFile[];
  if (query !== "") shown = files.filter((f) => f.path.toLowerCase().includes(query));
  else if (view.open === null) return [];
  else shown = files.filter((f) => kindOf(f, readings) === view.open);
  const account = view.account;
  if (account === "none") shown = shown.filter((f) => !readings.get(f.path)?.account_id);
  else if (account !== null) shown = shown.filter((f) => readings.get(f.path)?.account_id === account.id);
  return sortFiles(shown, readings, view.sort);
}

/** Every bank statement of the library filed under no account. */
export function statementsWithoutAccount(files: readonly LibraryFile[], readings: Readings): LibraryFile[] {
  return files.filter((f) => kindOf(f, readings) === "bank_statement" && !readings.get(f.path)?.account_id);
}

/**
 * The statement a new account's number is suggested from: the first of
 * `paths` that is a bank statement whose figures were kept (proven,
 * confirmed, or waiting for the person to confirm them). A statement the
 * reader could not read, or one discarded, may print a number that is not
 * its account's, so it is never the source; null when none of them is kept.
 */
export function suggestionSource(paths: readonly string[], readings: Readings): string | null {
  for (const path of paths) {
    const r = readings.get(path);
    if (r?.doc_type === "bank_statement" && (r.verified || r.review === "unchecked" || r.review === "confirmed")) return path;
  }
  return null;
}

/** The listed PDFs that can be read (in a readable folder, file present), and those not yet proven. */
export function readingCandidates(listed: readonly LibraryFile[], readings: Readings) {
  const candidates = listed.filter((f) => isPdf(f.path) && !isGone(f));
  const outstanding = candidates.filter((f) => !readings.get(f.path)?.verified);
  return { candidates, outstanding };
}

export interface StatusBadge {
  text: string;
  tone: "neutral" | "warning";
}

export interface BadgeContext {
  /** The open folder is read into rows. */
  readableFolder: boolean;
  /** The Bank statements folder is open and no search is active. */
  statementsFolder: boolean;
}

/** The first mark that applies to a row, or null. */
export function statusBadge(file: LibraryFile, reading: DocumentRow | undefined, kind: DocTypeKey, at: BadgeContext): StatusBadge | null {
  if (isGone(file)) return { text: "File removed", tone: "neutral" };
  const twin = twinLabel(reading);
  if (twin) return { text: twin, tone: "warning" };
  // Rows checked day by day wait for the person like any unconfirmed statement, but were checked.
  if (reading && !reading.verified && at.readableFolder)
    return { text: reading.review === "unchecked" && reading.checked_day_by_day ? "Checked day by day" : "Unconfirmed", tone: "warning" };
  if (at.statementsFolder && !reading?.account_id) return { text: "No account", tone: "neutral" };
  if (kind === "attachment" && reading) {
    const n = reading.links;
    return {
      text: n === 0 ? "Not linked yet" : `Linked to ${n} ${n === 1 ? "transaction" : "transactions"}`,
      tone: "neutral",
    };
  }
  return null;
}

/** Whether closing balances carry their currency: the listed readings hold more than one. */
export function mixedCurrencies(listed: readonly LibraryFile[], readings: Readings): boolean {
  const seen = new Set<string>();
  for (const f of listed) {
    const currency = readings.get(f.path)?.currency;
    if (currency) seen.add(currency);
  }
  return seen.size > 1;
}
