// The one piece of navigation state: which view the window shows, which rail
// entry a sub-view belongs to, and the "where you were" records of an open
// document page or note.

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

// A date, optionally followed by T and hours and minutes, read as local time.
const DUE_PATTERN = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}))?$/;

/** Whether a reminder's due text falls before local midnight at the start of tomorrow. */
export function dueBeforeTomorrow(dueAt: string, now: Date = new Date()): boolean {
  const m = DUE_PATTERN.exec(dueAt.trim());
  if (!m) return false;
  const [year, month, day, hour, minute] = m.slice(1).map((part) => (part === undefined ? 0 : Number(part)));
  const due = new Date(year, month - 1, day, hour, minute);
  // A date the calendar rolls over (the 31st of February) is no date.
  if (due.getFullYear() !== year || due.getMonth() !== month - 1 || due.getDate() !== day) return false;
  const tomorrow = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
  return due.getTime() < tomorrow.getTime();
}
