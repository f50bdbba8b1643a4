import { describe, expect, it } from "vitest";
import type { Disclosure, Grant } from "../types";
import { disclosure as entry, grantOf as grant } from "./testRecords";
import { summaryAfterBadge,
  askedText,
  completeGrant,
  grantStatusText,
  groupByDay,
  levelLabel,
  rungOf,
  toggleAccount,
  toggleAllAccounts,
  unsharedCategoriesText,
} from "./grantModel";

describe("rungOf and levelLabel", () => {
  it.each([
    [grant({ tier: "amounts", share_categories: false }), "amounts", "Transactions, no descriptions"],
    [grant({ tier: "amounts", share_categories: true }), "categories", "Transactions, with your categories"],
    [grant({ tier: "summaries", share_categories: true }), "summaries", "Monthly summaries"],
    [grant({ tier: "alias", share_categories: false }), "alias", "Transactions, names replaced"],
    [grant({ tier: "summaries", status: "expired" }), "summaries", "Monthly summaries, ran out"],
    // A new AI reads as expired, yet nothing has run out.
    [grant({ tier: "nothing", status: "expired", duration: "days_7" }), "nothing", "Nothing"],
    [grant({ tier: "later" as Grant["tier"] }), "later", "later"],
  ])("%o is the rung %s, listed as %s", (g, rung, label) => {
    expect(rungOf(g)).toBe(rung);
    expect(levelLabel(g)).toBe(label);
  });
});

describe("grantStatusText", () => {
  const expires = "2026-12-24T09:00:00Z";
  const day = new Intl.DateTimeFormat(undefined, { day: "numeric", month: "short" }).format(new Date(expires));
  it.each<[Partial<Grant>, string | null]>([
    [{ tier: "nothing", status: "asks_each_time", duration: "ask" }, null],
    [{ status: "asks_each_time", duration: "ask" }, "Quillomere asks you on screen each time an AI requests something."],
    [
      { status: "ended_on_close", duration: "session" },
      "Allowed for the last session. Quillomere will ask you again when an AI next requests something.",
    ],
    [{ status: "expired", duration: "days_7", expires_at: expires }, `Ran out on ${day}, so requests are refused.`],
    [{ status: "expired", duration: "days_7", expires_at: null }, "Ran out, so requests are refused."],
    [{ duration: "session" }, "Allowed until you close Quillomere."],
    [
      { duration: "days_7", expires_at: expires },
      `Allowed until ${day}. After that, requests are refused until you renew.`,
    ],
    [{ duration: "days_7", expires_at: null }, null],
    [{ duration: "until_off" }, "Allowed until you change it here."],
  ])("%o reads %s", (over, text) => {
    expect(grantStatusText(grant(over))).toBe(text);
  });

  it("writes the day without the year", () => {
    expect(day).not.toContain("2026");
  });
});

describe("completeGrant", () => {
  const current = grant({ window: { count: 6, unit: "week" }, tier: "alias", share_categories: true });
  it("takes each field from the change when it names it, else from the grant, and never sends what the core works out", () => {
    expect(completeGrant(current, { tier: "real" })).toEqual({
      tier: "real",
      all_accounts: true,
      account_ids: [],
      window: { count: 6, unit: "week" },
      duration: "until_off",
      share_categories: true,
    });
  });
  it("counts a window of null (everything) as naming the window", () => {
    expect(completeGrant(current, { window: null }).window).toBeNull();
  });
});

describe("account picks", () => {
  const ids = ["a", "b", "c"];
  it.each<[string, Pick<Grant, "all_accounts" | "account_ids">, string, Partial<Grant>]>([
    ["turning one off under all accounts picks every other", { all_accounts: true, account_ids: [] }, "b", {
      all_accounts: false,
      account_ids: ["a", "c"],
    }],
    ["turning the last one back on is all accounts again", { all_accounts: false, account_ids: ["a", "c"] }, "b", {
      all_accounts: true,
      account_ids: [],
    }],
    ["adding one goes at the end", { all_accounts: false, account_ids: ["c"] }, "a", {
      all_accounts: false,
      account_ids: ["c", "a"],
    }],
    ["turning the only one off picks none", { all_accounts: false, account_ids: ["a"] }, "a", {
      all_accounts: false,
      account_ids: [],
    }],
  ])("%s", (_, g, id, change) => {
    expect(toggleAccount(g, ids, id)).toEqual(change);
  });

  it("All accounts toggles between every account and none", () => {
    expect(toggleAllAccounts({ all_accounts: true }, ids)).toEqual({ all_accounts: false, account_ids: [] });
    expect(toggleAllAccounts({ all_accounts: false }, ids)).toEqual({ all_accounts: true, account_ids: [] });
  });

  it("with no accounts at all stays on whichever way it is clicked", () => {
    expect(toggleAllAccounts({ all_accounts: true }, [])).toEqual({ all_accounts: true, account_ids: [] });
    expect(toggleAllAccounts({ all_accounts: false }, [])).toEqual({ all_accounts: true, account_ids: [] });
  });
});

describe("the history's words", () => {
  // A share names what was sent, in the ladder's words, whatever the tier
  // that allowed it; a refusal names what was asked for.
  it.each<[Partial<Disclosure>, string]>([
    [{ outcome: "refused", tool: "transactions_with_real_names", tier: "nothing" }, "asked for Transactions, real names"],
    [{ outcome: "refused", tool: "spending_by_category" }, "asked for Spending by category"],
    [{ outcome: "refused", tool: "balance_sheet" }, "asked for balance_sheet"],
    [{ outcome: "refused", tool: null, tier: "nothing" }, "Nothing"],
    [{ outcome: "shared", tool: "monthly_summaries", tier: "alias" }, "Monthly summaries"],
    [{ outcome: "shared", tool: "transactions_without_descriptions", tier: "amounts", categories: 2 }, "Transactions, with your categories"],
    [{ outcome: "shared", tool: "transactions_without_descriptions", tier: "amounts", categories: 0 }, "Transactions, no descriptions"],
    [{ outcome: "allowed_once", tool: "transactions_without_descriptions", tier: "real", categories: null }, "Transactions, no descriptions"],
    [{ outcome: "shared", tool: "transactions_with_aliases", tier: "real", categories: 1 }, "Transactions, names replaced"],
    [{ outcome: "shared", tool: "spending_by_category", tier: "summaries", categories: 3 }, "Spending by category"],
    [{ outcome: "shared", tool: null, tier: "amounts" }, "Transactions, no descriptions"],
    [{ outcome: "shared", tool: null, tier: "constructor" as Disclosure["tier"] }, "constructor"],
  ])("%o asked %s", (over, text) => {
    expect(askedText(entry(over))).toBe(text);
  });

  it("groups consecutive entries of one day, in the given order", () => {
    const now = new Date("2026-12-17T12:00:00Z");
    const groups = groupByDay(
      [
        entry({ id: "1", at: "2026-12-17T10:00:00Z" }),
        entry({ id: "2", at: "2026-12-17T09:00:00Z" }),
        entry({ id: "3", at: "2026-12-16T09:00:00Z" }),
        entry({ id: "4", at: "2026-12-01T09:00:00Z" }),
      ],
      now,
    );
    expect(groups.map((g) => [g.label, g.entries.map((e) => e.id)])).toEqual([
      ["Today", ["1", "2"]],
      ["Yesterday", ["3"]],
      [new Intl.DateTimeFormat(undefined, { day: "numeric", month: "long" }).format(new Date(2026, 11, 1)), ["4"]],
    ]);
  });

  it("says how many categories are never sent, in the singular and the plural", () => {
    expect(unsharedCategoriesText(1)).toMatch(/^1 other category is never sent\. /);
    expect(unsharedCategoriesText(3)).toMatch(/^3 other categories are never sent\. /);
  });
});

describe("summaryAfterBadge", () => {
  it.each([
    ["Refused", "Refused: the permission does not reach this level", "the permission does not reach this level"],
    ["Allowed once", "Allowed once: the permission does not reach this level", "the permission does not reach this level"],
    ["Refused", "Refused", ""],
    ["Shared", "Monthly summaries · Everyday · 3 months, 40 transactions", "Monthly summaries · Everyday · 3 months, 40 transactions"],
    ["Refused", "Refusedly odd", "Refusedly odd"],
  ])("after %s reads %j as %j", (label, summary, shown) => expect(summaryAfterBadge(label, summary)).toBe(shown));
});
