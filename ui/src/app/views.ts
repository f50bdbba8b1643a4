// The one piece of navigation state: which view the window shows, which rail
// entry a sub-view belongs to, and the "where you were" records of an open
// document page or note.
import { isDueBeforeTomorrow } from "../reminders/due";

export type ViewKey =
  | "home"
  | "documents"
  | "ledger"
  | "reminders"
  | "sharing"
  | "settings"
  | "support"
  | "review"
  | "trash"
  | "activity"
  | "licenses"
  | "components";

export interface RailEntry {
  id: ViewKey;
  label: string;
}

export const RAIL_ITEMS: readonly RailEntry[] = [
  { id: "home", label: "Home" },
  { id: "documents", label: "Documents" },
  { id: "ledger", label: "Ledger" },
  { id: "reminders", label: "Reminders" },
  { id: "sharing", label: "Sharing" },
];

export const RAIL_FOOTER: readonly RailEntry[] = [
  { id: "settings", label: "Settings" },
  { id: "support", label: "Help" },
];

/** The rail entry a sub-view belongs to, or null. */
export function parentView(view: ViewKey): ViewKey | null {
  if (view === "review" || view === "trash") return "documents";
  if (view === "activity" || view === "licenses") return "settings";
  return null;
}

/** The rail entry lit for a view: its parent, else itself when it is on the rail. */
export function litEntry(view: ViewKey): ViewKey | null {
  const parent = parentView(view);
  if (parent) return parent;
  return [...RAIL_ITEMS, ...RAIL_FOOTER].some((e) => e.id === view) ? view : null;
}

/** What a back link or a crumb calls a view. */
export function viewLabel(view: ViewKey): string {
  const entry = [...RAIL_ITEMS, ...RAIL_FOOTER].find((e) => e.id === view);
  if (entry) return entry.label;
  return view === "review" ? "Documents to check" : "where you were";
}

/** An open document page or note, with the view to go back to on closing. */
export interface OpenItem {
  item: string | null;
  returnTo: ViewKey | null;
}

export const NOTHING_OPEN: OpenItem = { item: null, returnTo: null };

/** Opening from the documents view itself leaves nothing to return to. */
export function openFrom(path: string, from: ViewKey): OpenItem {
  return { item: path, returnTo: from === "documents" ? null : from };
}

/** Whether a reminder's due text falls before local midnight at the start of tomorrow. */
export const dueBeforeTomorrow = isDueBeforeTomorrow;
