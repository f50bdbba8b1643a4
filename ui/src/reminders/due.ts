// When a reminder is due, read from its due text: a day (2026-03-31, all day,
// meaning its local midnight) or a day and a time (2026-03-31T14:30), both in
// local time. Any other text never counts as due, overdue or ready: it is
// shown as stored and left alone.
import { dayText, timeText } from "../formats";

const DUE_PATTERN = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}))?$/;

/** The local moment a due text names (midnight for a day alone), or null for any other text. */
export function parseDue(dueAt: string): Date | null {
  const m = DUE_PATTERN.exec(dueAt.trim());
  if (!m) return null;
  const [year, month, day, hour, minute] = m.slice(1).map((part) => (part === undefined ? 0 : Number(part)));
  if (hour > 23 || minute > 59) return null;
  const due = new Date(year, month - 1, day, hour, minute);
  // A date the calendar rolls over (the 31st of February) is no date.
  if (due.getFullYear() !== year || due.getMonth() !== month - 1 || due.getDate() !== day) return null;
  return due;
}

/** The reminder has a time of day, not only a day. */
export const hasTime = (dueAt: string): boolean => dueAt.includes("T");

const startOfDay = (moment: Date, plusDays = 0) =>
  new Date(moment.getFullYear(), moment.getMonth(), moment.getDate() + plusDays);

/** Due before local midnight at the start of tomorrow: overdue ones and every one of today. */
export function isDueBeforeTomorrow(dueAt: string, now: Date = new Date()): boolean {
  const due = parseDue(dueAt);
  return due !== null && due.getTime() < startOfDay(now, 1).getTime();
}

/** With a time, past its moment; all day, on a day before today. */
export function isOverdue(dueAt: string, now: Date = new Date()): boolean {
  const due = parseDue(dueAt);
  if (due === null) return false;
  const limit = hasTime(dueAt) ? now : startOfDay(now);
  return due.getTime() < limit.getTime();
}

/** Not yet announced nor done, and come due: with a time at or after its moment, all day from its day on. */
export function isReadyToAnnounce(
  reminder: { due_at: string; fired_at: string | null; done_at: string | null },
  now: Date = new Date(),
): boolean {
  if (reminder.fired_at !== null || reminder.done_at !== null) return false;
  const due = parseDue(reminder.due_at);
  if (due === null) return false;
  const limit = hasTime(reminder.due_at) ? now : startOfDay(now);
  return due.getTime() <= limit.getTime();
}

/** "Today", "Yesterday" or the date, then " · " and the time when it has one; other texts unchanged. */
export function dueText(dueAt: string, now: Date = new Date()): string {
  const due = parseDue(dueAt);
  if (due === null) return dueAt;
  const day = dayText(due, now);
  return hasTime(dueAt) ? `${day} · ${timeText(due)}` : day;
}

/**
 * Calls `action` at every minute boundary of the clock: it waits out the rest
 * of the current minute (1 to 60,000 ms), calls, and waits again. Answers a
 * way to stop.
 */
export function onEveryMinute(action: () => void): () => void {
  let timer: ReturnType<typeof setTimeout>;
  const wait = () => {
    timer = setTimeout(() => {
      action();
      wait();
    }, 60_000 - (Date.now() % 60_000));
  };
  wait();
  return () => clearTimeout(timer);
}
