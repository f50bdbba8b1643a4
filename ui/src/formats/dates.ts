// Days and times in the web view's default locale (the person's system
// setting). Only "Today" and "Yesterday" are fixed words. Days arrive as
// year-month-day text, times as Unix milliseconds.

const DAY_MS = 86_400_000;

function localMidnight(moment: Date): number {
  return new Date(moment.getFullYear(), moment.getMonth(), moment.getDate()).getTime();
}

/**
 * "Today", "Yesterday", or the local date (day, long month, and the year only
 * when it is not now's year). Days are counted between local midnights and
 * rounded, so a day that is 23 or 25 hours long still counts as one.
 */
export function dayText(moment: Date, now: Date = new Date()): string {
  const days = Math.round((localMidnight(now) - localMidnight(moment)) / DAY_MS);
  if (days === 0) return "Today";
  if (days === 1) return "Yesterday";
  const options: Intl.DateTimeFormatOptions = { day: "numeric", month: "long" };
  if (moment.getFullYear() !== now.getFullYear()) options.year = "numeric";
  return new Intl.DateTimeFormat(undefined, options).format(moment);
}

const two = (n: number) => String(n).padStart(2, "0");

/** The local date as year-month-day, like 2026-06-30. */
export function localDay(moment: Date = new Date()): string {
  return `${String(moment.getFullYear()).padStart(4, "0")}-${two(moment.getMonth() + 1)}-${two(moment.getDate())}`;
}

/** The local time: the hour and two-digit minutes. */
export function timeText(moment: Date): string {
  return new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" }).format(moment);
}

/** The local date with the day, the short month name and the year. */
export function shortDate(moment: Date): string {
  return new Intl.DateTimeFormat(undefined, { day: "numeric", month: "short", year: "numeric" }).format(moment);
}

/** Year, month and day of a year-month-day text; null when a part is missing, zero or not a number. */
export function dayParts(text: string | null | undefined): [number, number, number] | null {
  if (!text) return null;
  const parts = text.split("-");
  if (parts.length < 3) return null;
  const numbers = parts.slice(0, 3).map(Number);
  if (numbers.some((n) => !Number.isFinite(n) || n === 0)) return null;
  return numbers as [number, number, number];
}

/** The statement date of a document record as `shortDate`; null without a readable `doc_date`. */
export function statementDate(record: { doc_date: string | null } | null | undefined): string | null {
  const parts = dayParts(record?.doc_date);
  if (!parts) return null;
  const [year, month, day] = parts;
  return shortDate(new Date(year, month - 1, day));
}

/** `shortDate` of a moment in milliseconds; null for none. */
export function shortDateOfTime(ms: number | null | undefined): string | null {
  return ms == null ? null : shortDate(new Date(ms));
}

/** A year-month text (2026-03) as the long month name and the year. */
export function monthText(yearMonth: string): string {
  const [year, month] = yearMonth.split("-").map(Number);
  return new Intl.DateTimeFormat(undefined, { month: "long", year: "numeric" }).format(new Date(year, month - 1, 1));
}
