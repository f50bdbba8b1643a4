// The named date periods of the ledger's filter bar, as first and last days of
// the local calendar.
import { localDay } from "../formats";
import type { LedgerFilters } from "./filters";

export type PeriodId = "this-month" | "last-month" | "last-3-months" | "this-year";

export const PERIODS: readonly { id: PeriodId; label: string }[] = [
  { id: "this-month", label: "This month" },
  { id: "last-month", label: "Last month" },
  { id: "last-3-months", label: "Last 3 months" },
  { id: "this-year", label: "This year" },
];

/** The first and last day of a period, from the local calendar date of `now`. */
export function periodRange(id: PeriodId, now: Date = new Date()): { from: string; to: string } {
  const y = now.getFullYear();
  const m = now.getMonth();
  // Day 0 of a month is the last day of the one before; Date rolls months across years.
  switch (id) {
    case "this-month":
      return { from: localDay(new Date(y, m, 1)), to: localDay(new Date(y, m + 1, 0)) };
    case "last-month":
      return { from: localDay(new Date(y, m - 1, 1)), to: localDay(new Date(y, m, 0)) };
    case "last-3-months":
      return { from: localDay(new Date(y, m - 2, 1)), to: localDay(new Date(y, m + 1, 0)) };
    case "this-year":
      return { from: localDay(new Date(y, 0, 1)), to: localDay(new Date(y, 11, 31)) };
  }
}

export function periodOf(f: LedgerFilters, now: Date = new Date()): PeriodId | null {
  for (const { id } of PERIODS) {
    const range = periodRange(id, now);
    if (range.from === f.from && range.to === f.to) return id;
  }
  return null;
}
