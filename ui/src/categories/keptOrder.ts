import { useRef } from "react";

/** Rows in the order they were last shown, new ones after them in sorted order, until the stamp changes. */
export function useKeptOrder<T>(rows: readonly T[], keyOf: (row: T) => string, compare: (a: T, b: T) => number, stamp: string): T[] {
  const kept = useRef<{ stamp: string; order: string[] }>({ stamp, order: [] });
  if (kept.current.stamp !== stamp) kept.current = { stamp, order: [] };
  const byKey = new Map(rows.map((r) => [keyOf(r), r]));
  const known = new Set(kept.current.order);
  const first = kept.current.order.filter((k) => byKey.has(k)).map((k) => byKey.get(k)!);
  const rest = rows.filter((r) => !known.has(keyOf(r))).sort(compare);
  const result = [...first, ...rest];
  kept.current.order = result.map(keyOf);
  return result;
}
