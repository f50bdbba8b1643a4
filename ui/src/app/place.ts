// Where the person is in the window: the view, the open document page or
// note, the ledger's filters and order, and the documents view's folder and
// account. It is kept in the window's session storage as it changes, and read
// back only when the window loaded the page again after its process ended
// (?reloaded=), so that page opens where the person was; an ordinary start
// opens on Home as always, and a new run of the program has a new session.
import type { AccountFilter, DocumentsSort } from "../documents/listing";
import { DEFAULT_FILTERS, DEFAULT_ORDER, type LedgerFilters, type LedgerOrder } from "../ledger/filters";
import type { DocTypeKey } from "../types";
import { reloadReason } from "./ReloadedNotice";
import { NOTHING_OPEN, RAIL_FOOTER, RAIL_ITEMS, type OpenItem, type ViewKey } from "./views";

export const PLACE_KEY = "quillomere.place";

export interface Place {
  view: ViewKey;
  document: OpenItem;
  note: OpenItem;
  ledgerFilters: LedgerFilters;
  ledgerOrder: LedgerOrder;
  folder: DocTypeKey | null;
  account: AccountFilter;
  sort: DocumentsSort | null;
  /** The person took a library folder that holds none of the records' files. */
  tookAnyway: boolean;
}

const VIEWS: ReadonlySet<string> = new Set<ViewKey>([
  ...RAIL_ITEMS.map((e) => e.id),
  ...RAIL_FOOTER.map((e) => e.id),
  "review",
  "trash",
  "activity",
  "licenses",
  "components",
]);

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

function openItem(v: unknown): OpenItem {
  if (!isObject(v) || typeof v.item !== "string") return NOTHING_OPEN;
  const back = typeof v.returnTo === "string" && VIEWS.has(v.returnTo) ? (v.returnTo as ViewKey) : null;
  return { item: v.item, returnTo: back };
}

/** Each stored field taken only when it has its default's type; anything else is the default. */
function filters(v: unknown): LedgerFilters {
  if (!isObject(v)) return DEFAULT_FILTERS;
  const out: Record<string, unknown> = { ...DEFAULT_FILTERS };
  for (const [key, fallback] of Object.entries(DEFAULT_FILTERS)) {
    const stored = v[key];
    if (stored === undefined) continue;
    if (fallback === null ? stored === null || typeof stored === "string" : typeof stored === typeof fallback)
      out[key] = stored;
  }
  return out as unknown as LedgerFilters;
}

function order(v: unknown): LedgerOrder {
  if (!isObject(v) || typeof v.key !== "string" || typeof v.descending !== "boolean") return DEFAULT_ORDER;
  return { key: v.key as LedgerOrder["key"], descending: v.descending };
}

function account(v: unknown): AccountFilter {
  if (v === "none") return "none";
  if (isObject(v) && typeof v.id === "string") return { id: v.id };
  return null;
}

/** A stored place read back; null when the text is not one. */
export function parsePlace(text: string | null): Place | null {
  if (text === null) return null;
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObject(v) || typeof v.view !== "string" || !VIEWS.has(v.view)) return null;
  const sort =
    isObject(v.sort) && typeof v.sort.key === "string" && typeof v.sort.descending === "boolean"
      ? (v.sort as unknown as DocumentsSort)
      : null;
  return {
    view: v.view as ViewKey,
    document: openItem(v.document),
    note: openItem(v.note),
    ledgerFilters: filters(v.ledgerFilters),
    ledgerOrder: order(v.ledgerOrder),
    folder: typeof v.folder === "string" ? (v.folder as DocTypeKey) : null,
    account: account(v.account),
    sort,
    tookAnyway: v.tookAnyway === true,
  };
}

/** The place to open on: the stored one when the window reloaded the page, else none. */
export function restoredPlace(search: string): Place | null {
  if (reloadReason(search) === null) return null;
  try {
    return parsePlace(window.sessionStorage.getItem(PLACE_KEY));
  } catch {
    return null;
  }
}

/** Keeps the place; storage that cannot be written keeps nothing, and the page goes on. */
export function savePlace(place: Place): void {
  try {
    window.sessionStorage.setItem(PLACE_KEY, JSON.stringify(place));
  } catch {
    // Nothing to do: a reload then opens on Home.
  }
}
