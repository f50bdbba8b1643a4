// The sheet's column widths as the person sizes them: the stored widths and
// fill column, the room the sheet measures, and the five sizing operations
// its grips call. Widths shown are the stored ones squeezed into the room and
// filled to it; only the sizing operations write to storage.
import { useCallback, useEffect, useRef, useState } from "react";
import {
  DEFAULT_WIDTHS,
  fillSpare,
  keptColumn,
  readFill,
  readWidths,
  resizeColumn,
  shownWidths,
  squeezeToRoom,
  writeFill,
  writeWidths,
  type ColumnFloors,
  type ColumnKey,
  type ColumnWidths,
  type FillColumn,
} from "./columns";

const NO_FLOORS: ColumnFloors = {};

export function rootFontSize(): number {
  const size = parseFloat(getComputedStyle(document.documentElement).fontSize);
  return Number.isFinite(size) && size > 0 ? size : 16;
}

/** The element's inner width in rem; unbounded while it cannot be measured. */
function measureRoom(element: HTMLElement | null): number {
  if (!element || element.clientWidth === 0) return Infinity;
  const style = getComputedStyle(element);
  const inner = element.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0);
  return inner / rootFontSize();
}

export interface ColumnSizing {
  /** The widths to draw. */
  widths: ColumnWidths;
  begin: (key: ColumnKey) => void;
  drag: (key: ColumnKey, change: number) => void;
  end: () => void;
  step: (key: ColumnKey, change: number) => void;
  reset: (key: ColumnKey) => void;
  /** Every column back to its default width, the description filling again. */
  resetAll: () => void;
  /** Give it the scrolling element whose inner width is the room. */
  bookRef: (element: HTMLElement | null) => void;
}

/** `floors`: how narrow the rows shown let each column be squeezed (columnFloors). */
export function useColumnSizing(shown: readonly ColumnKey[], floors: ColumnFloors = NO_FLOORS): ColumnSizing {
  const [element, setElement] = useState<HTMLElement | null>(null);
  const book = useRef<HTMLElement | null>(null);
  book.current = element;
  const [stored, setStored] = useState<ColumnWidths>(readWidths);
  const [fill, setFill] = useState<FillColumn>(readFill);
  const [room, setRoom] = useState(Infinity);
  const start = useRef<{ widths: ColumnWidths; room: number } | null>(null);
  const latest = useRef({ stored, fill, shown, floors });
  latest.current = { stored, fill, shown, floors };

  // The room is measured as the element is put in place, with the element itself, so the sheet is drawn
  // again once for both before its first frame rather than once for each.
  const bookRef = useCallback((next: HTMLElement | null) => {
    setElement(next);
    if (next) setRoom(measureRoom(next));
  }, []);

  useEffect(() => {
    if (!element) return;
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setRoom(measureRoom(element)));
    observer.observe(element);
    return () => observer.disconnect();
  }, [element]);

  /** The widths a resize of `key` starts from, switching the fill away from the description when it is dragged. */
  const startWidths = useCallback(
    (key: ColumnKey, measured: number) => {
      const { stored: s, fill: f, shown: keys, floors: least } = latest.current;
      let widths = squeezeToRoom(s, measured, keys, keptColumn(f, keys), least);
      if (key === "description" && f === "description") {
        setFill("statement");
        writeFill("statement");
        widths = fillSpare(widths, measured, "description", keys);
      }
      return widths;
    },
    [],
  );

  const begin = useCallback(
    (key: ColumnKey) => {
      const measured = measureRoom(book.current);
      start.current = { widths: startWidths(key, measured), room: measured };
    },
    [book, startWidths],
  );

  const drag = useCallback((key: ColumnKey, change: number) => {
    const s = start.current;
    if (!s) return;
    setStored(resizeColumn(s.widths, key, change, s.room, latest.current.shown));
  }, []);

  const end = useCallback(() => {
    start.current = null;
    writeWidths(latest.current.stored);
  }, []);

  const step = useCallback(
    (key: ColumnKey, change: number) => {
      const measured = measureRoom(book.current);
      const next = resizeColumn(startWidths(key, measured), key, change, measured, latest.current.shown);
      setStored(next);
      writeWidths(next);
    },
    [book, startWidths],
  );

  const reset = useCallback((key: ColumnKey) => {
    const next = { ...latest.current.stored, [key]: DEFAULT_WIDTHS[key] };
    setStored(next);
    writeWidths(next);
    if (key === "description") {
      setFill("description");
      writeFill("description");
    }
  }, []);

  const resetAll = useCallback(() => {
    setStored(DEFAULT_WIDTHS);
    writeWidths(DEFAULT_WIDTHS);
    setFill("description");
    writeFill("description");
  }, []);

  return { widths: shownWidths(stored, room, fill, shown, floors), begin, drag, end, step, reset, resetAll, bookRef };
}
