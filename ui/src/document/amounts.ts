// The texts of the correction dialog: an amount typed by the person read as
// cents, and cents written back for the field.

// Whole units (grouping commas already removed), optionally "." and one or two decimals.
const AMOUNT = /^(\d+)(?:\.(\d{1,2}))?$/;

/** The typed amount as whole cents, or null when it is no amount (a sign, three decimals, nothing). */
export function parseAmountText(text: string): number | null {
  const match = AMOUNT.exec(text.replaceAll(",", "").trim());
  if (!match) return null;
  const cents = BigInt(match[1]) * 100n + BigInt((match[2] ?? "").padEnd(2, "0"));
  // Beyond what a number carries exactly the core would receive a different amount.
  if (cents > BigInt(Number.MAX_SAFE_INTEGER)) return null;
  return Number(cents);
}

/** Cents as the field shows them: two decimals, no grouping commas. */
export function amountFieldText(cents: number): string {
  const value = BigInt(Math.trunc(Math.abs(cents)));
  return `${value / 100n}.${(value % 100n).toString().padStart(2, "0")}`;
}

/** A year-month-day text as the long local date; a text that is no such date comes back unchanged. */
export function longDate(text: string): string {
  const parts = text.split("-").map(Number);
  if (parts.length !== 3 || parts.some((n) => !Number.isInteger(n) || n <= 0)) return text;
  const [year, month, day] = parts;
  return new Intl.DateTimeFormat(undefined, { day: "numeric", month: "long", year: "numeric" }).format(
    new Date(year, month - 1, day),
  );
}

/** The `document` entry of the stored checks; checks that do not parse have none. */
function documentCheck(checks: string): Record<string, unknown> | null {
  try {
    const parsed: unknown = JSON.parse(checks);
    if (typeof parsed !== "object" || parsed === null) return null;
    const entry = (parsed as Record<string, unknown>).document;
    return typeof entry === "object" && entry !== null ? (entry as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** Whether the stored checks say the PDF is locked; checks that do not parse are not locked. */
export function isLockedPdf(checks: string): boolean {
  return documentCheck(checks)?.status === "locked";
}

/**
 * Why a statement's figures were held unproven, as the core wrote each reason
 * (with the page it points at); none for any other document.
 */
export function heldReasons(checks: string): string[] {
  const entry = documentCheck(checks);
  if (entry?.status !== "unresolved" || !Array.isArray(entry.reasons)) return [];
  return entry.reasons.filter((r): r is string => typeof r === "string" && r !== "");
}
