// What a grant means in the person's words, and how a click on the
// permissions panel becomes the whole grant that is saved: the ladder of six
// rungs over the five tiers, the account picks, the time window, the durations,
// the sentence under "For how long", and the history's own labels. Pure
// functions, no state; the core works out `status` and `expires_at`, so they
// are read here and never sent.
import type { GrantChoice } from "../commands";
import { dayText, timeText } from "../formats";
import type { Disclosure, DisclosureOutcome, Duration, Grant, GrantWindow, Tier, WindowUnit } from "../types";
import type { Tone } from "../primitives";

export type RungId = "nothing" | "summaries" | "amounts" | "categories" | "alias" | "real";

export interface Rung {
  id: RungId;
  tier: Tier;
  shareCategories: boolean;
  label: string;
  detail: string;
}

/** Top to bottom; each rung includes everything above it. */
export const RUNGS: readonly Rung[] = [
  {
    id: "nothing",
    tier: "nothing",
    shareCategories: false,
    label: "Nothing",
    detail: "It knows you have statements. Nothing in them.",
  },
  {
    id: "summaries",
    tier: "summaries",
    shareCategories: false,
    label: "Monthly summaries",
    detail: "How much went in and out each month, and the closing balance. No individual transactions.",
  },
  {
    id: "amounts",
    tier: "amounts",
    shareCategories: false,
    label: "Transactions, no descriptions",
    detail: "Every date and amount, with nothing naming what they were for.",
  },
  {
    id: "categories",
    tier: "amounts",
    shareCategories: true,
    label: "Transactions, with your categories",
    detail: "Every date and amount, plus the category you gave it. Still nothing the bank printed.",
  },
  {
    id: "alias",
    tier: "alias",
    shareCategories: true,
    label: "Transactions, names replaced",
    detail:
      'Every date and amount, plus your categories, and the shared-as names you gave, like "Contact 3", never the real name. Transactions without a "Shared as" name are sent with no name.',
  },
  {
    id: "real",
    tier: "real",
    shareCategories: true,
    label: "Transactions, real names",
    detail: "The full thing, plus your categories.",
  },
];

/** Only `amounts` has two rungs; for every other tier the category flag does not move the rung. */
export function rungOf(grant: Pick<Grant, "tier" | "share_categories">): string {
  if (grant.tier === "amounts") return grant.share_categories ? "categories" : "amounts";
  return grant.tier;
}

/** The level under an AI's name in the list; ", ran out" when an allowance beyond nothing expired. */
export function levelLabel(grant: Pick<Grant, "tier" | "share_categories" | "status">): string {
  const id = rungOf(grant);
  const label = RUNGS.find((r) => r.id === id)?.label ?? grant.tier;
  return grant.status === "expired" && grant.tier !== "nothing" ? `${label}, ran out` : label;
}

export interface WindowPreset {
  label: string;
  window: GrantWindow | null;
}

export const WINDOW_PRESETS: readonly WindowPreset[] = [
  { label: "Last 3 months", window: { count: 3, unit: "month" } },
  { label: "Last 12 months", window: { count: 12, unit: "month" } },
  { label: "Everything", window: null },
];

export const CUSTOM_UNITS: readonly { label: string; unit: WindowUnit }[] = [
  { label: "days", unit: "day" },
  { label: "weeks", unit: "week" },
  { label: "months", unit: "month" },
];

/** The window a click on "Custom" saves when the grant reaches back over everything. */
export const CUSTOM_START: GrantWindow = { count: 3, unit: "month" };

export function sameWindow(a: GrantWindow | null, b: GrantWindow | null): boolean {
  if (a === null || b === null) return a === b;
  return a.count === b.count && a.unit === b.unit;
}

export function matchesPreset(window: GrantWindow | null): boolean {
  return WINDOW_PRESETS.some((p) => sameWindow(p.window, window));
}

export const DURATIONS: readonly { label: string; duration: Duration }[] = [
  { label: "Ask me each time", duration: "ask" },
  { label: "This session", duration: "session" },
  { label: "7 days", duration: "days_7" },
  { label: "Until I turn it off", duration: "until_off" },
];

/** A part of a grant the person changed; `window: null` (everything) counts as naming the window. */
export type GrantChange = Partial<GrantChoice>;

/** The whole grant to save: each field from the change when it names it, else from the current grant. */
export function completeGrant(current: GrantChoice, change: GrantChange): GrantChoice {
  const pick = <K extends keyof GrantChoice>(key: K): GrantChoice[K] =>
    key in change ? (change[key] as GrantChoice[K]) : current[key];
  return {
    tier: pick("tier"),
    all_accounts: pick("all_accounts"),
    account_ids: pick("account_ids"),
    window: pick("window"),
    duration: pick("duration"),
    share_categories: pick("share_categories"),
  };
}

/** Whether an account's chip is on. */
export function accountOn(grant: Pick<Grant, "all_accounts" | "account_ids">, id: string): boolean {
  return grant.all_accounts || grant.account_ids.includes(id);
}

/**
 * Picking a set of account ids: every account picked is saved as "all
 * accounts", so an account added later is included too.
 */
export function pickAccounts(ids: readonly string[], accountIds: readonly string[]): GrantChange {
  if (ids.length === accountIds.length) return { all_accounts: true, account_ids: [] };
  return { all_accounts: false, account_ids: [...ids] };
}

export function toggleAccount(
  grant: Pick<Grant, "all_accounts" | "account_ids">,
  accountIds: readonly string[],
  id: string,
): GrantChange {
  const on = grant.all_accounts ? [...accountIds] : [...grant.account_ids];
  const next = on.includes(id) ? on.filter((x) => x !== id) : [...on, id];
  return pickAccounts(next, accountIds);
}

export function toggleAllAccounts(grant: Pick<Grant, "all_accounts">, accountIds: readonly string[]): GrantChange {
  return pickAccounts(grant.all_accounts ? [] : accountIds, accountIds);
}

/** A stored time text as a moment; null when it does not read as one. */
export function storedMoment(text: string | null | undefined): Date | null {
  if (!text) return null;
  const moment = new Date(text);
  return Number.isNaN(moment.getTime()) ? null : moment;
}

/** The day number and the short month name, without the year. */
function dayAndMonth(moment: Date): string {
  return new Intl.DateTimeFormat(undefined, { day: "numeric", month: "short" }).format(moment);
}

/** The sentence under "For how long", or null when the grant needs none. */
export function grantStatusText(grant: Pick<Grant, "tier" | "status" | "duration" | "expires_at">): string | null {
  const expires = storedMoment(grant.expires_at);
  if (grant.tier === "nothing") return null;
  if (grant.status === "asks_each_time") return "Quillomere asks you on screen each time an AI requests something.";
  if (grant.status === "ended_on_close") {
    return "Allowed for the last session. Quillomere will ask you again when an AI next requests something.";
  }
  if (grant.status === "expired") {
    return expires ? `Ran out on ${dayAndMonth(expires)}, so requests are refused.` : "Ran out, so requests are refused.";
  }
  switch (grant.duration) {
    case "session":
      return "Allowed until you close Quillomere.";
    case "days_7":
      return expires ? `Allowed until ${dayAndMonth(expires)}. After that, requests are refused until you renew.` : null;
    case "until_off":
      return "Allowed until you change it here.";
    case "ask":
      return "Quillomere asks you on screen each time an AI requests something.";
  }
  return null;
}

export const OUTCOMES: Record<DisclosureOutcome, { label: string; tone: Tone }> = {
  shared: { label: "Shared", tone: "neutral" },
  refused: { label: "Refused", tone: "danger" },
  allowed_once: { label: "Allowed once", tone: "warning" },
};

/**
 * A history line's summary as it follows its outcome badge. The core begins a
 * refusal's summary with "Refused: " (and one allowed once with "Allowed
 * once: "), which beside the badge of the same word would read twice.
 */
export function summaryAfterBadge(label: string, summary: string): string {
  const head = summary.slice(0, label.length);
  if (head.toLowerCase() !== label.toLowerCase()) return summary;
  const rest = summary.slice(label.length);
  if (rest === "") return "";
  const m = /^\s*:\s*/.exec(rest);
  return m ? rest.slice(m[0].length) : summary;
}

// What each tool sends, by the rung of the ladder that names it, so that the
// history says it in the words the grant was given in.
const TOOL_RUNGS: Record<string, RungId> = {
  monthly_summaries: "summaries",
  transactions_without_descriptions: "amounts",
  transactions_with_aliases: "alias",
  transactions_with_real_names: "real",
};

// Spending by category has no rung of its own: it goes with the category switch.
const SPENDING_BY_CATEGORY = "Spending by category";

const rungLabel = (id: RungId) => RUNGS.find((r) => r.id === id)!.label;

const TIER_LABELS: Record<string, string> = {
  nothing: "Nothing",
  summaries: "Monthly summaries",
  amounts: "Transactions, no descriptions",
  alias: "Transactions, names replaced",
  real: "Transactions, real names",
};

const own = (table: Record<string, string>, key: string) =>
  Object.prototype.hasOwnProperty.call(table, key) ? table[key] : key;

/**
 * What a tool sent, or would have: its rung's label, "Transactions, with
 * your categories" for amounts that went with category names; null for a
 * tool this page does not know.
 */
function toolLabel(tool: string, categories: number | null): string | null {
  if (tool === "spending_by_category") return SPENDING_BY_CATEGORY;
  if (!Object.prototype.hasOwnProperty.call(TOOL_RUNGS, tool)) return null;
  const rung = TOOL_RUNGS[tool];
  return rungLabel(rung === "amounts" && (categories ?? 0) > 0 ? "categories" : rung);
}

/**
 * What an entry of the history says was asked for (a refusal) or sent (a
 * share): the tool's label in the grant screen's words; a refusal of a tool
 * this page does not know names it as it is; an entry without a tool names
 * the tier that applied.
 */
export function askedText(entry: Pick<Disclosure, "outcome" | "tool" | "tier" | "categories">): string {
  const label = entry.tool ? toolLabel(entry.tool, entry.categories) : null;
  if (entry.outcome === "refused" && entry.tool) return `asked for ${label ?? entry.tool}`;
  return label ?? own(TIER_LABELS, entry.tier);
}

/** The meta line of one history entry: its time, what was asked and, when known, the program. */
export function disclosureMeta(entry: Disclosure): string {
  const moment = storedMoment(entry.at);
  const parts = [moment ? timeText(moment) : entry.at, askedText(entry)];
  if (entry.program) parts.push(entry.program);
  return parts.join(" · ");
}

export interface DayGroup {
  label: string;
  entries: Disclosure[];
}

/** Consecutive entries under one day label, in the given order. */
export function groupByDay(entries: readonly Disclosure[], now: Date = new Date()): DayGroup[] {
  const groups: DayGroup[] = [];
  for (const entry of entries) {
    const moment = storedMoment(entry.at);
    const label = moment ? dayText(moment, now) : entry.at;
    const last = groups[groups.length - 1];
    if (last && last.label === label) last.entries.push(entry);
    else groups.push({ label, entries: [entry] });
  }
  return groups;
}

/** The hint about categories never sent, for n above 0. */
export function unsharedCategoriesText(n: number): string {
  return `${n} other categor${n === 1 ? "y is" : "ies are"} never sent. Their transactions are counted as having no category, the same as anything you have not categorized.`;
}
