// The ledger's column model: the eleven columns with their headings and width
// limits, the stored widths and how a resize, the fill column and a narrow
// window change them, and the stored order and hidden set. Storage that
// cannot be read gives the defaults; a write that fails is ignored, so the
// change still shows for the rest of the visit.
import type { LedgerRow } from "../types";

export type ColumnKey =
  | "date"
  | "description"
  | "out"
  | "in"
  | "balance"
  | "attachment"
  | "category"
  | "account"
  | "shared"
  | "nickname"
  | "statement";

export interface ColumnSpec {
  key: ColumnKey;
  heading: string;
  /** rem */
  width: number;
  min: number;
  hideable: boolean;
}

/**
 * A minimum holds a whole date, and enough of each heading beside its marks
 * (the hint and the manage button) to read it, while every column at its
 * minimum leaves the Item column room in a window 1280 pixels wide. A stored
 * width below a minimum is raised on reading.
 */
export const COLUMNS: readonly ColumnSpec[] = [
  { key: "date", heading: "Date", width: 7, min: 6.75, hideable: false },
  { key: "description", heading: "Item", width: 16, min: 5, hideable: false },
  { key: "out", heading: "Out", width: 6.5, min: 5.5, hideable: false },
  { key: "in", heading: "In", width: 6.5, min: 5.5, hideable: false },
  { key: "balance", heading: "Balance", width: 7, min: 6, hideable: true },
  { key: "attachment", heading: "Attachment", width: 8, min: 4.5, hideable: true },
  { key: "category", heading: "Category", width: 8, min: 5, hideable: true },
  { key: "account", heading: "Account", width: 7, min: 4.5, hideable: true },
  { key: "shared", heading: "Shared as", width: 9, min: 5.5, hideable: true },
  { key: "nickname", heading: "Nickname", width: 8, min: 5.5, hideable: true },
  { key: "statement", heading: "From", width: 11, min: 5, hideable: true },
];

const BY_KEY = new Map(COLUMNS.map((c) => [c.key, c]));
export const COLUMN_KEYS: readonly ColumnKey[] = COLUMNS.map((c) => c.key);
export const isColumnKey = (value: unknown): value is ColumnKey => typeof value === "string" && BY_KEY.has(value as ColumnKey);
export const columnSpec = (key: ColumnKey): ColumnSpec => BY_KEY.get(key)!;

export const MAX_WIDTH = 60;
export const TICK_WIDTH = 2.25;
const STEP = 16;

export type ColumnWidths = Record<ColumnKey, number>;
export type FillColumn = "description" | "statement";

export interface ColumnLayout {
  order: ColumnKey[];
  hidden: ColumnKey[];
}

export const WIDTHS_KEY = "quillomere.ledger.columns";
export const FILL_KEY = "quillomere.ledger.columns.fill";
export const LAYOUT_KEY = "quillomere.ledger.columns.layout";

export const DEFAULT_WIDTHS: ColumnWidths = Object.fromEntries(COLUMNS.map((c) => [c.key, c.width])) as ColumnWidths;
export const DEFAULT_LAYOUT: ColumnLayout = { order: [...COLUMN_KEYS], hidden: [] };

export function clampWidth(key: ColumnKey, width: number): number {
  const limited = Math.min(MAX_WIDTH, Math.max(columnSpec(key).min, width));
  return Math.round(limited * STEP) / STEP;
}

export function sheetWidth(widths: ColumnWidths, shown: readonly ColumnKey[]): number {
  return shown.reduce((sum, key) => sum + widths[key], TICK_WIDTH);
}

export function resizeColumn(
  widths: ColumnWidths,
  key: ColumnKey,
  change: number,
  room: number,
  shown: readonly ColumnKey[],
): ColumnWidths {
  const old = widths[key];
  let next = clampWidth(key, old + change);
  if (next > old) {
    const spare = Math.max(0, room - sheetWidth(widths, shown));
    next = Math.max(old, Math.min(next, Math.floor((old + spare) * STEP) / STEP));
  }
  return { ...widths, [key]: next };
}

export function fillSpare(widths: ColumnWidths, room: number, fill: FillColumn, shown: readonly ColumnKey[]): ColumnWidths {
  const column: ColumnKey = shown.includes(fill) ? fill : "description";
  const spare = room - sheetWidth(widths, shown);
  if (!Number.isFinite(spare) || spare <= 0) return widths;
  return { ...widths, [column]: widths[column] + spare };
}

/**
 * How narrow each column may be squeezed, where the rows make it differ from
 * its minimum: a column no row fills needs only its heading's marks, and the
 * From column must hold the widest mark its rows carry.
 */
export type ColumnFloors = Partial<Record<ColumnKey, number>>;

/**
 * The marks beside a statement's name in the From column, as its page and
 * the review list say them: rows checked day by day against the balance
 * printed each day were checked, though not one by one.
 */
export function statementMarks(row: Pick<LedgerRow, "verified" | "checked_day_by_day" | "review">): string[] {
  const marks: string[] = [];
  if (!row.verified) marks.push(row.checked_day_by_day ? "Checked day by day" : "Not checked");
  if (row.review === "confirmed") marks.push("Confirmed by you");
  return marks;
}

// What an empty column's heading needs: enough of its name to read it (about
// two fifths of it before the ellipsis) beside the manage button of those that
// have one. Shared as and Nickname need their minimum for their notes and two
// buttons, so they give up nothing.
const EMPTY_FLOORS: ColumnFloors = { attachment: 3.5, category: 4.25, account: 3.25 };
// A mark's pill: its letters at the badges' size, about .45rem each in the
// widest of the usual interface faces, and its padding; the cell around it
// holds its padding, the file icon and the name's ellipsis.
const MARK_LETTER = 0.45;
const MARK_PADDING = 1;
const MARK_GAP = 0.5;
const FROM_CELL = 3.75;

/** The floors for the rows shown: what they fill and what marks they carry. */
export function columnFloors(rows: readonly LedgerRow[]): ColumnFloors {
  let attachment = false;
  let category = false;
  let account = false;
  let marks = 0;
  for (const r of rows) {
    attachment ||= r.attachments.length > 0;
    category ||= r.category_name !== null;
    account ||= r.account_label !== null;
    if (!r.verified || r.review === "confirmed") {
      const rowMarks = statementMarks(r);
      const width = rowMarks.reduce((sum, m) => sum + m.length * MARK_LETTER + MARK_PADDING, (rowMarks.length - 1) * MARK_GAP);
      marks = Math.max(marks, width);
    }
  }
  const floors: ColumnFloors = {};
  const filled = { attachment, category, account };
  for (const [key, full] of Object.entries(filled) as [ColumnKey, boolean][]) if (!full) floors[key] = EMPTY_FLOORS[key];
  if (marks > 0) floors.statement = Math.max(columnSpec("statement").min, Math.ceil((FROM_CELL + marks) * STEP) / STEP);
  return floors;
}

const floorOf = (key: ColumnKey, floors: ColumnFloors) => floors[key] ?? columnSpec(key).min;

/**
 * Narrows the shown columns to the room, none below its floor (its minimum,
 * or what `floors` says the rows need); a column narrower than the marks its
 * rows carry is first widened to hold them. Every column gives up the same
 * share of its slack (width less floor); with `keep` (the column that carries
 * the meaning) the others give up theirs first, and `keep` only what they
 * could not, so at the default window the description is not cut to a few
 * letters while short columns, and columns no row fills, hold room they do
 * not need.
 */
export function squeezeToRoom(
  stored: ColumnWidths,
  room: number,
  shown: readonly ColumnKey[],
  keep: ColumnKey | null = null,
  floors: ColumnFloors = {},
): ColumnWidths {
  let widths = stored;
  for (const key of shown) {
    const floor = floors[key];
    if (floor !== undefined && floor > columnSpec(key).min && widths[key] < floor) widths = { ...widths, [key]: floor };
  }
  const excess = sheetWidth(widths, shown) - room;
  if (!(excess > 0)) return widths;
  const slackOf = (key: ColumnKey) => Math.max(0, widths[key] - floorOf(key, floors));
  const giving = keep !== null && shown.includes(keep) ? shown.filter((key) => key !== keep) : shown;
  const slack = giving.reduce((sum, key) => sum + slackOf(key), 0);
  const share = slack > 0 ? Math.min(1, excess / slack) : 0;
  const left = excess - slack * share;
  const kept = giving.length < shown.length ? Math.min(left, Math.max(0, slackOf(keep!))) : 0;
  if (share === 0 && !(kept > 0)) return widths;
  const next = { ...widths };
  for (const key of giving) next[key] = widths[key] - slackOf(key) * share;
  if (kept > 0) next[keep!] = widths[keep!] - kept;
  return next;
}

/** The column kept widest when the room is short: the fill column when shown, else the description. */
export function keptColumn(fill: FillColumn, shown: readonly ColumnKey[]): ColumnKey {
  return shown.includes(fill) ? fill : "description";
}

/** What a sheet shows for its room: squeezed to fit, the fill column last, then the fill column takes the rest. */
export function shownWidths(
  widths: ColumnWidths,
  room: number,
  fill: FillColumn,
  shown: readonly ColumnKey[],
  floors: ColumnFloors = {},
): ColumnWidths {
  return fillSpare(squeezeToRoom(widths, room, shown, keptColumn(fill, shown), floors), room, fill, shown);
}

function readStored(key: string): unknown {
  try {
    const text = localStorage.getItem(key);
    return text === null ? undefined : JSON.parse(text);
  } catch {
    return undefined;
  }
}

function writeStored(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // The change still shows for the rest of the visit.
  }
}

export function readWidths(): ColumnWidths {
  const stored = readStored(WIDTHS_KEY);
  const widths = { ...DEFAULT_WIDTHS };
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return widths;
  for (const [key, value] of Object.entries(stored)) {
    if (isColumnKey(key) && typeof value === "number" && Number.isFinite(value)) widths[key] = clampWidth(key, value);
  }
  return widths;
}

export const writeWidths = (widths: ColumnWidths) => writeStored(WIDTHS_KEY, JSON.stringify(widths));

export function readFill(): FillColumn {
  try {
    return localStorage.getItem(FILL_KEY) === "statement" ? "statement" : "description";
  } catch {
    return "description";
  }
}

export const writeFill = (fill: FillColumn) => writeStored(FILL_KEY, fill);

export function visibleColumns(layout: ColumnLayout): ColumnKey[] {
  return layout.order.filter((key) => !layout.hidden.includes(key));
}

export function toggleColumn(layout: ColumnLayout, key: ColumnKey): ColumnLayout {
  if (!columnSpec(key).hideable) return layout;
  const hidden = layout.hidden.includes(key) ? layout.hidden.filter((k) => k !== key) : [...layout.hidden, key];
  return { order: layout.order, hidden };
}

export function moveColumn(layout: ColumnLayout, moved: ColumnKey, target: ColumnKey): ColumnLayout {
  const from = layout.order.indexOf(moved);
  const to = layout.order.indexOf(target);
  if (from < 0 || to < 0 || from === to) return layout;
  const order = layout.order.filter((k) => k !== moved);
  order.splice(to, 0, moved);
  return { order, hidden: layout.hidden };
}

export function stepColumn(layout: ColumnLayout, key: ColumnKey, step: -1 | 1, shown: readonly ColumnKey[]): ColumnLayout {
  const at = shown.indexOf(key);
  const neighbour = at < 0 ? undefined : shown[at + step];
  if (neighbour === undefined) return layout;
  return moveColumn(layout, key, neighbour);
}

export function readLayout(): ColumnLayout {
  const stored = readStored(LAYOUT_KEY);
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return DEFAULT_LAYOUT;
  const { order: storedOrder, hidden: storedHidden } = stored as { order?: unknown; hidden?: unknown };
  const order: ColumnKey[] = [];
  if (Array.isArray(storedOrder)) for (const key of storedOrder) if (isColumnKey(key) && !order.includes(key)) order.push(key);
  COLUMN_KEYS.forEach((key, i) => {
    if (order.includes(key)) return;
    // A column the stored order lacks goes back beside its default neighbour.
    const at = i === 0 ? 0 : order.indexOf(COLUMN_KEYS[i - 1]) + 1;
    order.splice(at, 0, key);
  });
  const hidden: ColumnKey[] = [];
  if (Array.isArray(storedHidden))
    for (const key of storedHidden) if (isColumnKey(key) && columnSpec(key).hideable && !hidden.includes(key)) hidden.push(key);
  return { order, hidden };
}

export const writeLayout = (layout: ColumnLayout) => writeStored(LAYOUT_KEY, JSON.stringify(layout));
