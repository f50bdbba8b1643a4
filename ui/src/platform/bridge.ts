// The page's side of the window's channel to the core. Calls go out through the
// script-message handler "quill" and come back as the text of an envelope
// {ok, value} or {ok: false, error, code}, parsed here in one step, so a
// rejected call carries the core's sentence as a plain string; raw bytes come
// back as base64 and are handed on as a Uint8Array. A large envelope is not
// handed over in the reply: the reply is {ok, fetch: path}, and the envelope's
// text is fetched from the window's own origin at that path, once; a long list
// of records comes as {ok, table: {keys, shared?, rows, id?, held?}}, its keys
// written once and a column's repeated values once each, and is turned back
// into the records here. With each call the page names the newest such answer
// of the command it holds, and the window names each row the page holds
// already by its place in that answer: such a row is the very record the page
// was given before, so no record an answer gives is ever changed in place, and
// each is frozen, values and all, so that no view changes one another holds. Events come in through
// window.__quill_receive(name, payloadJson), which the window calls with
// arguments (never by building script text).

export type UnlistenFn = () => void;
type Handler = (payload: unknown) => void;

interface Table {
  keys: string[];
  /** Per key, the values its column shares, each row holding a value's place among them; null for a column written out. */
  shared?: (unknown[] | null)[];
  /** Each row's values, or its place among the rows of the answer `held`, which the page holds. */
  rows: (unknown[] | number)[];
  /** The answer's id, by which the next call says the page holds it. */
  id?: number;
  held?: number;
}

type Records = Record<string, unknown>[];

/** How many answers of one command are kept, as the window keeps them. */
const KEPT = 2;
/** The last answers in table form of each command, by their ids. */
const heldTables = new Map<string, Map<number, Records>>();

/** The id of the newest answer of `cmd` the page holds. */
function newestHeld(cmd: string): number | undefined {
  const kept = heldTables.get(cmd);
  return kept && kept.size > 0 ? Math.max(...kept.keys()) : undefined;
}

function keep(cmd: string, id: number, records: Records): void {
  let kept = heldTables.get(cmd);
  if (!kept) {
    kept = new Map();
    heldTables.set(cmd, kept);
  }
  kept.set(id, records);
  while (kept.size > KEPT) kept.delete(Math.min(...kept.keys()));
}

interface Envelope {
  ok: boolean;
  value?: unknown;
  table?: Table;
  bytes?: string;
  error?: unknown;
  fetch?: string;
}

/** The platform's failure when a large answer left by the window cannot be read. */
export const unreadAnswer = "the answer could not be read";

/** The platform's failure when an answer, asked again holding nothing, still names rows the page does not hold. */
export const unheldAnswer = "the answer named records the page does not hold";

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __quill_receive?: (event: string, payload: string) => void;
    quillomere?: { invoke: typeof invoke; listen: typeof listen };
  }
}

const listeners = new Map<string, Set<Handler>>();

function decodeBase64(text: string): Uint8Array {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

function channel(): MessageHandler {
  const handler = window.webkit?.messageHandlers?.quill;
  if (!handler) throw new Error("the window's command channel is not available");
  return handler;
}

/** `value` frozen, with every object and array within it. */
function frozen<T>(value: T): T {
  if (typeof value === "object" && value !== null && !Object.isFrozen(value)) {
    for (const inner of Object.values(value)) frozen(inner);
    Object.freeze(value);
  }
  return value;
}

/**
 * The records a table stands for, each with the keys in their order; a row
 * the page holds is the record it was given before. Null when the table names
 * rows of an answer the page no longer holds.
 */
function recordsOf(cmd: string, { keys, shared, rows, held }: Table): Records | null {
  const base = held === undefined ? undefined : heldTables.get(cmd)?.get(held);
  if (held !== undefined && base === undefined) return null;
  const records = new Array<Record<string, unknown>>(rows.length);
  const columns = keys.map((_, k) => shared?.[k] ?? null);
  for (let i = 0; i < rows.length; i++) {
    const values = rows[i];
    if (typeof values === "number") {
      const record = base?.[values];
      if (record === undefined) return null;
      records[i] = record;
      continue;
    }
    const record: Record<string, unknown> = {};
    for (let k = 0; k < keys.length; k++) {
      const column = columns[k];
      record[keys[k]] = column === null ? values[k] : column[values[k] as number];
    }
    records[i] = frozen(record);
  }
  return records;
}

/** The envelope the window answered, fetching it first when the window left it to be fetched. */
async function envelopeOf(reply: Envelope | string): Promise<Envelope> {
  const envelope: Envelope = typeof reply === "string" ? JSON.parse(reply) : reply;
  if (typeof envelope.fetch !== "string") return envelope;
  let text: string;
  try {
    const response = await fetch(envelope.fetch, { cache: "no-store" });
    if (!response.ok) throw new Error(`status ${response.status}`);
    text = await response.text();
  } catch {
    throw unreadAnswer;
  }
  return JSON.parse(text) as Envelope;
}

/** Sends one command with its JSON arguments; resolves with the reply or rejects with the error value. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return call<T>(cmd, args, false);
}

/** invoke, `again` when this is the call made once more holding nothing. */
async function call<T>(cmd: string, args: Record<string, unknown>, again: boolean): Promise<T> {
  const held = newestHeld(cmd);
  const reply = (await channel().postMessage(held === undefined ? { cmd, args } : { cmd, args, held })) as
    | Envelope
    | string;
  const envelope = await envelopeOf(reply);
  if (!envelope.ok) throw envelope.error;
  if (typeof envelope.bytes === "string") return decodeBase64(envelope.bytes) as T;
  if (envelope.table) {
    const records = recordsOf(cmd, envelope.table);
    if (records === null) {
      // Its rows were named from an answer let go meanwhile: asked again holding nothing, it comes whole.
      // Once: a window that names rows of nothing the page holds would be asked for ever.
      heldTables.delete(cmd);
      if (again) throw unheldAnswer;
      return call<T>(cmd, args, true);
    }
    if (typeof envelope.table.id === "number") keep(cmd, envelope.table.id, records);
    return records.slice() as T;
  }
  return envelope.value as T;
}

/** Subscribes to one application event; resolves, once subscribed, with the operation that ends it. */
export async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<UnlistenFn> {
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  const h = handler as Handler;
  set.add(h);
  return () => {
    listeners.get(event)?.delete(h);
  };
}

/** Delivers one event to its listeners; the window calls it through window.__quill_receive. */
export function receive(event: string, payloadJson: string): void {
  const set = listeners.get(event);
  if (!set || set.size === 0) return;
  let payload: unknown = null;
  try {
    payload = JSON.parse(payloadJson);
  } catch {
    return;
  }
  for (const h of [...set]) {
    try {
      h(payload);
    } catch (e) {
      console.error(e);
    }
  }
}

window.__quill_receive = receive;
// The same two operations, reachable from the window's automation in test builds.
window.quillomere = { invoke, listen };

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** The native open dialog: a path, a list of paths when `multiple`, or null when cancelled. */
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke("plugin:dialog|open", { options });
}

/** The native save dialog: the chosen path, or null when cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke("plugin:dialog|save", { options });
}

export interface DragPosition {
  x: number;
  y: number;
}

export type DragDropEvent =
  | { type: "enter"; paths: string[]; position: DragPosition }
  | { type: "over"; position: DragPosition }
  | { type: "drop"; paths: string[]; position: DragPosition }
  | { type: "leave" };

/** Follows files dragged over the window: enter, over, drop (with absolute paths) and leave. */
export async function onDragDropEvent(handler: (event: DragDropEvent) => void): Promise<UnlistenFn> {
  const parts = await Promise.all([
    listen<{ paths: string[]; position: DragPosition }>("quill://drag-enter", (p) =>
      handler({ type: "enter", paths: p.paths, position: p.position }),
    ),
    listen<{ position: DragPosition }>("quill://drag-over", (p) => handler({ type: "over", position: p.position })),
    listen<{ paths: string[]; position: DragPosition }>("quill://drag-drop", (p) =>
      handler({ type: "drop", paths: p.paths, position: p.position }),
    ),
    listen("quill://drag-leave", () => handler({ type: "leave" })),
  ]);
  return () => parts.forEach((end) => end());
}
