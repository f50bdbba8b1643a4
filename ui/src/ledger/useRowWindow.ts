// The ledger sheet's row windowing. A list longer than WINDOW_FROM rows draws
// only the lines near the visible part of its scrolling `.book`, with blank
// space standing in for the rest, so tens of thousands of rows scroll as fast
// as a few; a shorter list draws every line. The window moves only on scroll
// events. The focus stays on the lines as the window moves: Up and Down go
// from line to line, onto a line not drawn yet too (the sheet scrolls to it
// and focuses it once drawn), and a line focused by any means is kept whole in
// view below the sticky headings and above the bottom edge.
//
// REQUIRES: `body` is put on the sheet's <tbody>, inside the `.book` that
// scrolls it, below a <thead>; each drawn line is a <tr data-index=…> whose
// selection box (`.book__tick input`) is its one tab stop, and the spacers are
// `tr.book__spacer`.
import { useCallback, useLayoutEffect, useRef, useState, type FocusEvent, type KeyboardEvent, type RefObject } from "react";

/** Above this many rows only the lines near the visible part are drawn. */
export const WINDOW_FROM = 200;
/** Lines drawn beyond each edge of the view, so a short scroll or a Tab lands on a drawn line. */
export const OVERSCAN = 6;
const LINE_PX = 38;

/**
 * The lines to draw, [first, last), for a view scrolled `top` pixels down and
 * `height` pixels tall over lines `lineHeight` pixels tall: those in view and
 * a margin on each side, or every line of a short list. Before the view is
 * measured a screenful is assumed.
 */
export function lineWindow(count: number, top: number, height: number, lineHeight: number): { first: number; last: number } {
  if (count <= WINDOW_FROM) return { first: 0, last: count };
  const line = lineHeight > 0 ? lineHeight : LINE_PX;
  const first = Math.min(count, Math.max(0, Math.floor(top / line) - OVERSCAN));
  const inView = Math.ceil((height > 0 ? height : 800) / line) + 1;
  return { first, last: Math.min(count, first + inView + 2 * OVERSCAN) };
}

export interface RowWindow {
  /** For the sheet's <tbody>. */
  body: RefObject<HTMLTableSectionElement | null>;
  /** The lines to draw, [first, last). */
  first: number;
  last: number;
  /** The measured height of a line, for the spacers. */
  lineHeight: number;
  /** For the <tbody>: Up and Down from line to line. */
  onKeyDown: (event: KeyboardEvent<HTMLTableSectionElement>) => void;
  /** For the <tbody>: a focused line brought into view. */
  onFocus: (event: FocusEvent<HTMLTableSectionElement>) => void;
}

/** Scrolls `book` so that `line` stands whole below the sticky heading row and above the bottom edge. */
function keepInView(book: HTMLElement, line: HTMLElement) {
  const view = book.getBoundingClientRect();
  const head = book.querySelector("thead")?.getBoundingClientRect().height ?? 0;
  const box = line.getBoundingClientRect();
  if (box.top < view.top + head) book.scrollTop -= view.top + head - box.top;
  else if (box.bottom > view.bottom) book.scrollTop += box.bottom - view.bottom;
}

/** The one tab stop of a drawn line: its selection box. */
const stopOf = (line: Element | null | undefined) => line?.querySelector<HTMLElement>(".book__tick input") ?? null;

/** The lines to draw for the sheet's scroll position, and the focus kept on them, over `count` rows. */
export function useRowWindow(count: number): RowWindow {
  const body = useRef<HTMLTableSectionElement | null>(null);
  const [view, setView] = useState({ top: 0, height: 0 });
  const [lineHeight, setLineHeight] = useState(LINE_PX);
  const { first, last } = lineWindow(count, view.top, view.height, lineHeight);
  const onScroll = useCallback((element: HTMLElement) => {
    setView((v) => (v.top === element.scrollTop && v.height === element.clientHeight ? v : { top: element.scrollTop, height: element.clientHeight }));
  }, []);
  const measureLine = useCallback((tbody: HTMLTableSectionElement | null) => {
    const line = tbody?.querySelector<HTMLTableRowElement>("tr:not(.book__spacer)");
    const h = line?.getBoundingClientRect().height ?? 0;
    if (h > 0) setLineHeight((old) => (Math.abs(old - h) > 0.5 ? h : old));
  }, []);
  // A line Up or Down went to that was not drawn yet: focused once it is.
  const [pending, setPending] = useState<number | null>(null);
  const focusLine = useCallback((index: number) => {
    const book = body.current?.closest<HTMLElement>(".book");
    const line = body.current?.querySelector<HTMLElement>(`tr[data-index="${index}"]`);
    const stop = stopOf(line);
    if (!book || !line || !stop) return false;
    stop.focus({ preventScroll: true });
    keepInView(book, line);
    return true;
  }, []);
  useLayoutEffect(() => {
    if (pending !== null && focusLine(pending)) setPending(null);
  });
  const onKeyDown = (event: KeyboardEvent<HTMLTableSectionElement>) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    const line = (event.target as HTMLElement).closest<HTMLElement>("tr[data-index]");
    if (!line || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    event.preventDefault();
    const to = Number(line.dataset.index) + (event.key === "ArrowDown" ? 1 : -1);
    if (to < 0 || to >= count) return;
    if (focusLine(to)) return;
    // Beyond the drawn lines: scroll it into the view, then focus it once drawn.
    const book = line.closest<HTMLElement>(".book");
    if (book) {
      const head = book.querySelector("thead")?.getBoundingClientRect().height ?? 0;
      book.scrollTop =
        event.key === "ArrowDown"
          ? Math.max(book.scrollTop, (to + 1) * lineHeight + head - book.clientHeight)
          : Math.min(book.scrollTop, to * lineHeight);
    }
    setPending(to);
  };
  // Focus that arrives from Tab or a click is brought into view too; the web view's own
  // scrolling to a focused element comes after the focus event and knows nothing of the
  // sticky headings, so the line is placed again once it has scrolled.
  const onFocus = (event: FocusEvent<HTMLTableSectionElement>) => {
    const line = (event.target as HTMLElement).closest<HTMLElement>("tr[data-index]");
    const book = line?.closest<HTMLElement>(".book");
    if (!line || !book) return;
    keepInView(book, line);
    requestAnimationFrame(() => {
      if (line.isConnected && line.contains(document.activeElement)) keepInView(book, line);
    });
  };
  // The view is measured before the first paint, so the lines first drawn are the ones in view; after
  // that only scroll events move the window, since a redraw that changes the spacers may itself move
  // the scroll position, and reading it on every redraw would chase it without end. The scrolling
  // element is found from the lines' own body as they are put in place: it is there already, and
  // the sheet need not be drawn again to hand it down first.
  useLayoutEffect(() => {
    const book = body.current?.closest<HTMLElement>(".book");
    if (!book) return;
    onScroll(book);
    const read = () => onScroll(book);
    book.addEventListener("scroll", read, { passive: true });
    return () => book.removeEventListener("scroll", read);
  }, [onScroll]);
  // Lines differ by a pixel or two (a badge, a wrapped mark): measured once, so a window that starts on
  // a taller line cannot move the spacers, and with them the window, again and again.
  useLayoutEffect(() => measureLine(body.current), [measureLine]);
  return { body, first, last, lineHeight, onKeyDown, onFocus };
}
