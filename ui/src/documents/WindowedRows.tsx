// Which rows of a long documents list are in the page: those in view in the
// screen's scrolling body and a few either side, with the rest stood in for by
// two empty blocks of their height, so a library of thousands of statements
// is drawn and filtered at the cost of a screenful. A short list is drawn
// whole. The rows keep one height (a row is one line), measured from a drawn
// row; the body that scrolls is the nearest one around the list. The window
// is the state of its own component, so a scroll redraws the rows and not the
// screen around them.
//
// Single-threaded: runs on the page's event loop.
import { useCallback, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from "react";

/** Lists up to this many rows are drawn whole. */
export const WINDOW_FROM = 120;
/** Rows drawn beyond each edge of the view, so the keyboard and a short scroll find them in place. */
export const OVERSCAN = 10;
/** Rows drawn before the view is measured: more than a tall window holds. */
export const FIRST_ROWS = 40;
/** A row's height until one is measured. */
const ESTIMATED_ROW_PX = 46;

export interface RowWindow {
  /** The first row drawn and one past the last. */
  first: number;
  last: number;
  /** The height of the rows above `first` and below `last`, in pixels. */
  before: number;
  after: number;
  /** True when the list is long enough to be drawn in part. */
  windowed: boolean;
  /** The block standing for the rows above: where row 0 would start. */
  top: RefObject<HTMLDivElement | null>;
}

/** The rows from `start` to `start + height` pixels into the list, with the overscan. */
export function rowRange(count: number, rowHeight: number, start: number, height: number): { first: number; last: number } {
  if (height <= 0) return { first: 0, last: Math.min(count, FIRST_ROWS) };
  const first = Math.max(0, Math.floor(Math.max(0, start) / rowHeight) - OVERSCAN);
  const last = Math.min(count, Math.ceil((Math.max(0, start) + height) / rowHeight) + OVERSCAN);
  return { first: Math.min(first, Math.max(0, last - 1)), last };
}

function scrollingBody(element: HTMLElement): HTMLElement | null {
  for (let e = element.parentElement; e; e = e.parentElement) {
    const overflow = getComputedStyle(e).overflowY;
    if (overflow === "auto" || overflow === "scroll") return e;
  }
  return null;
}

export function useRowWindow(count: number): RowWindow {
  const windowed = count > WINDOW_FROM;
  const top = useRef<HTMLDivElement | null>(null);
  const [rowHeight, setRowHeight] = useState(ESTIMATED_ROW_PX);
  const [range, setRange] = useState({ first: 0, last: FIRST_ROWS });

  const measure = useCallback(() => {
    const marker = top.current;
    if (!marker) return;
    const body = scrollingBody(marker);
    // The first drawn row after the block gives the height of every row.
    const row = marker.nextElementSibling;
    const drawn = row instanceof HTMLElement ? row.getBoundingClientRect().height : 0;
    const height = drawn > 0 ? drawn : rowHeight;
    if (Math.abs(height - rowHeight) > 0.5) setRowHeight(height);
    const view = body ? body.getBoundingClientRect() : { top: 0, height: window.innerHeight };
    const next = rowRange(count, height, view.top - marker.getBoundingClientRect().top, body ? body.clientHeight : view.height);
    setRange((r) => (r.first === next.first && r.last === next.last ? r : next));
  }, [count, rowHeight]);

  // Measured before the first paint, again as the body scrolls or changes size.
  useLayoutEffect(() => {
    if (!windowed) return;
    measure();
    const body = top.current ? scrollingBody(top.current) : null;
    const target: HTMLElement | Window = body ?? window;
    target.addEventListener("scroll", measure, { passive: true });
    const resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => measure());
    if (body) resized?.observe(body);
    return () => {
      target.removeEventListener("scroll", measure);
      resized?.disconnect();
    };
  }, [windowed, measure]);

  if (!windowed) return { first: 0, last: count, before: 0, after: 0, windowed, top };
  const last = Math.min(count, range.last);
  const first = Math.min(range.first, Math.max(0, last - 1));
  return { first, last, before: first * rowHeight, after: (count - last) * rowHeight, windowed, top };
}

/** The rows from `first` to `last` of a list of `count`, drawn by `rows`, between the blocks that stand for the others. */
export function WindowedRows({ count, rows }: { count: number; rows: (first: number, last: number) => ReactNode }) {
  const w = useRowWindow(count);
  return (
    <>
      {w.windowed && <div ref={w.top} className="rows__gap" aria-hidden="true" style={{ height: w.before, flexShrink: 0 }} />}
      {rows(w.first, w.last)}
      {w.after > 0 && <div className="rows__gap" aria-hidden="true" style={{ height: w.after, flexShrink: 0 }} />}
    </>
  );
}
