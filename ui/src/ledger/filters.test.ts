import { describe, expect, it } from "vitest";
import {
  accountOptions,
  compareNames,
  DEFAULT_FILTERS,
  filtersActive,
  filtersOnCount,
  ledgerChoices,
  matchesFilters,
  nicknameOptions,
  orderLedgerRows,
  parseAmountBound,
  periodOf,
  periodRange,
  readFilterBarOpen,
  sharedAsOptions,
  sortLedgerRows,
  toggleLedgerOrder,
  totalsByCurrency,
  writeFilterBarOpen,
  type LedgerFilters,
} from "./filters";
import { COLUMN_KEYS } from "./columns";
import { ledgerRow } from "./testRows";

describe("parseAmountBound", () => {
  it.each([
    ["12", 1200],
    ["12.5", 1250],
    ["12.50", 1250],
    ["12.", 1200],
    [".5", 50],
    [".05", 5],
    ["1,234.5", 123450],
    ["2,5", 2500],
    [" 1 000 ", 100000],
    ["0", 0],
    ["0.125", null],
    ["-3", null],
    ["1e3", null],
    [".", null],
    ["", null],
    ["abc", null],
    ["+4", null],
  ])("%j reads as %j", (text, cents) => {
    expect(parseAmountBound(text)).toBe(cents);
  });
});

const f = (over: Partial<LedgerFilters>): LedgerFilters => ({ ...DEFAULT_FILTERS, ...over });

describe("matchesFilters: every filter and its default", () => {
  const row = ledgerRow({
    id: "t",
    account_id: "a1",
    direction: "out",
    occurred_on: "2026-03-05",
    amount: 1250,
    shared_as: "Contact 2",
    nickname: "Bakery",
    category_id: "c1",
    attachments: ["r.png"],
    verified: true,
  });
  const bare = ledgerRow({ id: "b", shared_as: null, nickname: null, category_id: null, attachments: [], verified: false });

  it.each<[string, Partial<LedgerFilters>, boolean, boolean]>([
    // name, filters, row passes, bare row passes
    ["the defaults", {}, true, true],
    ["account chosen", { account: "a1" }, true, true],
    ["another account", { account: "a2" }, false, false],
    ["direction out", { direction: "out" }, true, true],
    ["direction in", { direction: "in" }, false, false],
    ["from on the day", { from: "2026-03-05" }, true, true],
    ["from after the day", { from: "2026-03-06" }, false, false],
    ["to on the day", { to: "2026-03-05" }, true, true],
    ["to before the day", { to: "2026-03-04" }, false, false],
    ["min at the amount", { amountMin: "12.50" }, true, false],
    ["min above it", { amountMin: "12.51" }, false, false],
    ["max at it", { amountMax: "12.5" }, true, true],
    ["max below it", { amountMax: "12.49" }, false, true],
    ["min that does not read", { amountMin: "12.345" }, true, true],
    ["search in shared-as", { search: " contact 2 " }, true, false],
    ["search in nickname", { search: "bak" }, true, false],
    ["search in description", { search: "grocer" }, true, true],
    ["search of spaces", { search: "   " }, true, true],
    ["not verified only", { unverifiedOnly: true }, false, true],
    ["category id", { category: "c1" }, true, false],
    ["no category", { category: "none" }, false, true],
    ["removed category", { category: "gone" }, false, false],
    ["shared any", { shared: "any" }, true, false],
    ["shared none", { shared: "none" }, false, true],
    ["shared name", { shared: "Contact 2" }, true, false],
    ["other shared name", { shared: "Contact 3" }, false, false],
    ["nickname any", { nickname: "any" }, true, false],
    ["nickname none", { nickname: "none" }, false, true],
    ["nickname equal", { nickname: "=Bakery" }, true, false],
    ["nickname without its =", { nickname: "Bakery" }, false, false],
    ["attachment any", { attachment: "any" }, true, false],
    ["attachment none", { attachment: "none" }, false, true],
  ])("%s", (_, over, passes, barePasses) => {
    expect(matchesFilters(row, f(over))).toBe(passes);
    expect(matchesFilters(bare, f(over))).toBe(barePasses);
  });

  it("filters a row without its own date by its statement's, and fails one with neither", () => {
    const undated = ledgerRow({ id: "u", occurred_on: null, doc_date: "2026-04-30T00:00" });
    expect(matchesFilters(undated, f({ from: "2026-04-30" }))).toBe(true);
    expect(matchesFilters(undated, f({ to: "2026-04-29" }))).toBe(false);
    const none = ledgerRow({ id: "n", occurred_on: null, doc_date: null });
    expect(matchesFilters(none, f({ from: "2000-01-01" }))).toBe(false);
    expect(matchesFilters(ledgerRow({ id: "s", occurred_on: "2026-3" }), f({ from: "2000-01-01" }))).toBe(false);
    expect(matchesFilters(none, f({}))).toBe(true);
  });

  it("finds a search in a nickname in capitals when the description is empty", () => {
    expect(matchesFilters(ledgerRow({ id: "x", description: null, nickname: "ABC Ltd" }), f({ search: "abc" }))).toBe(true);
  });
});

describe("filtersActive and filtersOnCount", () => {
  it.each<[Partial<LedgerFilters>, boolean, number]>([
    [{}, false, 0],
    [{ search: "x" }, true, 0],
    [{ search: "  " }, false, 0],
    [{ amountMin: "abc" }, false, 0],
    [{ amountMin: "1", amountMax: "2" }, true, 1],
    [{ from: "2026-01-01", to: "2026-02-01" }, true, 1],
    [{ to: "2026-02-01" }, true, 1],
    [{ account: "a", direction: "in" }, true, 2],
    [
      {
        account: "a",
        direction: "out",
        from: "2026-01-01",
        amountMax: "5",
        unverifiedOnly: true,
        category: "none",
        shared: "any",
        nickname: "none",
        attachment: "any",
        search: "x",
      },
      true,
      9,
    ],
  ])("%j: active %s, %i on", (over, active, count) => {
    expect(filtersActive(f(over))).toBe(active);
    expect(filtersOnCount(f(over))).toBe(count);
  });
});

describe("order", () => {
  const rows = [
    ledgerRow({ id: "a", occurred_on: "2026-03-05", doc_date: "2026-03-31", position: 1, direction: "out", amount: 500 }),
    ledgerRow({ id: "b", occurred_on: "2026-03-05", doc_date: "2026-03-31", position: 2, direction: "in", amount: 900 }),
    ledgerRow({ id: "c", occurred_on: null, doc_date: "2026-04-30", position: 1, direction: "out", amount: 700 }),
    ledgerRow({ id: "d", occurred_on: "2026-03-10", doc_date: "2026-02-28", position: 1, direction: "in", amount: 100 }),
    ledgerRow({ id: "e", occurred_on: null, doc_date: null, position: 3, direction: "out", amount: 700 }),
  ];
  const ids = (key: Parameters<typeof toggleLedgerOrder>[1], descending: boolean) =>
    sortLedgerRows(rows, { key, descending }).map((r) => r.id);

  it.each<[Parameters<typeof toggleLedgerOrder>[1], boolean, string[]]>([
    // Equal dates fall to the statement date, then to position: the later row first when descending.
    ["date", true, ["c", "d", "b", "a", "e"]],
    ["date", false, ["e", "a", "b", "d", "c"]],
    // Money in sorts as -1 under out: below every amount when descending, first when ascending.
    ["out", true, ["c", "e", "a", "b", "d"]],
    ["out", false, ["d", "b", "a", "e", "c"]],
    ["in", true, ["b", "d", "c", "a", "e"]],
  ])("%s descending %s", (key, descending, expected) => {
    expect(ids(key, descending)).toEqual(expected);
  });

  it("keeps rows equal in every key in the order they came", () => {
    const same = [ledgerRow({ id: "x" }), ledgerRow({ id: "y" }), ledgerRow({ id: "z" })];
    expect(sortLedgerRows(same, { key: "description", descending: true }).map((r) => r.id)).toEqual(["x", "y", "z"]);
  });

  it("sorts names ignoring case with digits read as numbers, and the empty one first ascending", () => {
    const named = ["Contact 10", "contact 9", null].map((s, i) => ledgerRow({ id: String(i), shared_as: s, position: i }));
    expect(sortLedgerRows(named, { key: "shared", descending: false }).map((r) => r.shared_as)).toEqual([
      null,
      "contact 9",
      "Contact 10",
    ]);
    expect(compareNames("Café 9", "cafe 10")).toBeLessThan(0);
  });

  // Many rows with few distinct values, so every tie-break is reached: the sort must give what comparing
  // row by row gives (the value, then the statement date, then position, each reversed when descending;
  // rows equal in all three in the order they came), whether its keys are packed or compared.
  const many = Array.from({ length: 400 }, (_, i) => {
    const pick = <T,>(list: readonly T[], k: number) => list[(i * k + (i >> 3)) % list.length];
    return ledgerRow({
      id: String(i),
      occurred_on: pick(["2026-03-05", "2026-03-15", null, "2025-12-31"], 7),
      doc_date: pick(["2026-03-31", "2026-02-28", null], 5),
      position: pick([0, 1, 2, 10], 3),
      direction: pick(["in", "out"] as const, 11),
      amount: pick([100, 2500, 99], 13),
      balance_after: pick([-500, 0, 700], 17),
      description: pick(["Café 9", "cafe 10", null, "ZED"], 19),
      shared_as: pick(["Contact 2", "contact 10", null], 23),
      nickname: pick(["amy", "Bob", null], 29),
      category_name: pick(["Food", "food", null], 31),
      account_label: pick(["Everyday", "Savings"], 37),
      relative: pick(["b.pdf", "a.pdf", "A 10.pdf", "a 9.pdf"], 41),
      attachments: pick([[], ["x.pdf"], ["x.pdf", "y.png"]], 43),
    });
  });
  const byRows = (key: (typeof COLUMN_KEYS)[number], descending: boolean) => byRowsOf(many, key, descending);
  const byRowsOf = (list: typeof many, key: (typeof COLUMN_KEYS)[number], descending: boolean) => {
    const value = (r: (typeof many)[number]): string | number =>
      ({
        date: r.occurred_on ?? r.doc_date ?? "",
        description: r.description ?? r.shared_as ?? "",
        out: r.direction === "out" ? r.amount : -1,
        in: r.direction === "in" ? r.amount : -1,
        balance: r.balance_after,
        attachment: r.attachments.length,
        category: r.category_name ?? "",
        account: r.account_label ?? "",
        shared: r.shared_as ?? "",
        nickname: r.nickname ?? "",
        statement: r.relative,
      })[key];
    const sign = descending ? -1 : 1;
    return [...list].sort((a, b) => {
      const [x, y] = [value(a), value(b)];
      const byValue = typeof x === "number" && typeof y === "number" ? x - y : compareNames(String(x), String(y));
      return sign * (byValue || compareNames(a.doc_date ?? "", b.doc_date ?? "") || a.position - b.position);
    });
  };
  it.each(COLUMN_KEYS.flatMap((key) => [true, false].flatMap((descending) => [[key, descending, "packed"], [key, descending, "compared"]])))(
    "orders %s descending %s like a row-by-row comparison (%s)",
    (key, descending, path) => {
      const order = { key: key as (typeof COLUMN_KEYS)[number], descending: descending as boolean };
      const got = sortLedgerRows(many, order, path === "packed" ? Number.MAX_SAFE_INTEGER : 0).map((r) => r.id);
      expect(got).toEqual(byRows(order.key, order.descending).map((r) => r.id));
    },
  );

  // A list read already in the order's sequence is checked rather than sorted: the check must take it as
  // it is, and must never pass a list with a neighbouring pair out of place.
  it.each(COLUMN_KEYS.flatMap((key) => [true, false].map((descending) => [key, descending] as const)))(
    "keeps a list already ordered by %s descending %s, and sorts one with a pair swapped",
    (key, descending) => {
      const order = { key, descending };
      const ordered = byRows(key, descending);
      const ids = ordered.map((r) => r.id);
      expect(sortLedgerRows(ordered, order).map((r) => r.id)).toEqual(ids);
      for (let i = 0; i + 1 < ordered.length; i += 7) {
        const swapped = [...ordered];
        [swapped[i], swapped[i + 1]] = [swapped[i + 1], swapped[i]];
        expect(sortLedgerRows(swapped, order).map((r) => r.id)).toEqual(byRowsOf(swapped, key, descending).map((r) => r.id));
      }
    },
  );

  it("orderLedgerRows keeps only rows that pass, and leaves its input alone", () => {
    const before = rows.map((r) => r.id);
    expect(orderLedgerRows(rows, { key: "date", descending: true }, f({ direction: "in" })).map((r) => r.id)).toEqual(["d", "b"]);
    expect(rows.map((r) => r.id)).toEqual(before);
  });

  it.each<[string, boolean, string, string, boolean]>([
    ["date", true, "date", "date", false],
    ["date", true, "description", "description", false],
    ["description", false, "out", "out", true],
    ["date", true, "in", "in", true],
    ["date", false, "balance", "balance", true],
    ["date", false, "attachment", "attachment", true],
    ["date", true, "category", "category", false],
    ["date", true, "account", "account", false],
    ["date", true, "shared", "shared", false],
    ["date", true, "nickname", "nickname", false],
    ["date", true, "statement", "statement", false],
    ["statement", false, "statement", "statement", true],
  ])("toggling %s (descending %s) by %s gives %s descending %s", (key, descending, click, newKey, newDescending) => {
    expect(toggleLedgerOrder({ key: key as never, descending }, click as never)).toEqual({ key: newKey, descending: newDescending });
  });
});

describe("periods", () => {
  it.each<[string, Date, string, string]>([
    ["this-month", new Date(2026, 2, 15), "2026-03-01", "2026-03-31"],
    ["this-month", new Date(2024, 1, 10), "2024-02-01", "2024-02-29"],
    ["last-month", new Date(2026, 0, 10), "2025-12-01", "2025-12-31"],
    ["last-3-months", new Date(2026, 0, 10), "2025-11-01", "2026-01-31"],
    ["this-year", new Date(2026, 5, 1), "2026-01-01", "2026-12-31"],
  ])("%s on %s", (id, now, from, to) => {
    expect(periodRange(id as never, now)).toEqual({ from, to });
  });

  it("names the first period that matches exactly, and none once the calendar moves on", () => {
    const now = new Date(2026, 2, 31, 23, 59);
    const chosen = f(periodRange("this-month", now));
    expect(periodOf(chosen, now)).toBe("this-month");
    // Past midnight March is no longer this month; it is now the first period that matches.
    expect(periodOf(chosen, new Date(2026, 3, 1, 0, 1))).toBe("last-month");
    expect(periodOf(chosen, new Date(2026, 4, 1))).toBe(null);
    expect(periodOf(f({ from: "2026-03-01" }), now)).toBe(null);
  });
});

describe("options and totals", () => {
  const rows = [
    ledgerRow({ id: "1", account_id: "a2", account_label: "Savings", shared_as: "Contact 10", nickname: "Zed", currency: "USD" }),
    ledgerRow({ id: "2", account_id: "a1", account_label: "Old", shared_as: "Contact 9", nickname: null, direction: "in", amount: 250 }),
    ledgerRow({ id: "3", account_id: "a1", account_label: "Everyday", shared_as: "Contact 10", nickname: "amy" }),
    ledgerRow({ id: "4", account_id: null, account_label: null, currency: null, amount: 300 }),
    ledgerRow({ id: "5", currency: "MYR", amount: 999, verified: false }),
  ];

  it("lists accounts by label with the later label, names by compareNames with the last nickname", () => {
    expect(accountOptions(rows)).toEqual([
      { id: "a1", label: "Everyday" },
      { id: "a2", label: "Savings" },
    ]);
    expect(sharedAsOptions(rows)).toEqual([
      { name: "Contact 9", nickname: null },
      { name: "Contact 10", nickname: "amy" },
    ]);
    expect(nicknameOptions(rows)).toEqual(["amy", "Zed"]);
  });

  it("totals per currency, the rows without an account counted under no account in no sum, unverified rows counted but in no sum", () => {
    expect(totalsByCurrency(rows)).toEqual([
      { currency: "MYR", inCents: 250, outCents: 1000, count: 3, counted: true },
      { currency: "no account", inCents: 0, outCents: 0, count: 1, counted: false },
      { currency: "USD", inCents: 0, outCents: 1000, count: 1, counted: true },
    ]);
  });

  it("never adds up rows without an account, whatever currencies their statements print", () => {
    const loose = [
      ledgerRow({ id: "n1", account_id: null, account_label: null, currency: null, amount: 129245989 }),
      ledgerRow({ id: "n2", account_id: null, account_label: null, currency: null, amount: 500, direction: "in" }),
      ledgerRow({ id: "g1", account_id: "a1", currency: "GBP", amount: 700 }),
      ledgerRow({ id: "g2", account_id: "a2", currency: "GBP", amount: 300, direction: "in" }),
    ];
    expect(totalsByCurrency(loose)).toEqual([
      { currency: "GBP", inCents: 300, outCents: 700, count: 2, counted: true },
      { currency: "no account", inCents: 0, outCents: 0, count: 2, counted: false },
    ]);
  });
});

describe("the option lists, count and totals gathered in one pass", () => {
  // Runs of like rows, as a statement's rows come, between rows that differ from their neighbours.
  const rows = Array.from({ length: 300 }, (_, i) => {
    const k = i % 40 < 20 ? Math.floor(i / 10) : i;
    // The last row of a run has its own account label and nickname, as a later read of one account or name may.
    const pick = <T,>(list: readonly T[], m: number) => list[(k * m + (k >> 2)) % list.length];
    return ledgerRow({
      id: String(i),
      account_id: pick(["a1", "a2", "a3", null], 3),
      account_label: i % 10 === 9 ? "Renamed" : pick(["Everyday", "Savings", "Old", null], 5),
      currency: pick(["MYR", "USD", null], 7),
      shared_as: pick(["Contact 10", "contact 9", "Café", null, ""], 11),
      nickname: i % 10 === 9 ? "Bob" : pick(["amy", "Zed", null, ""], 13),
      verified: pick([true, true, false], 17),
      direction: pick(["in", "out"] as const, 19),
      amount: (i * 37) % 1000,
    });
  });

  it("gives what a walk over every row for each list gives", () => {
    const labels = new Map<string, string>();
    const names = new Map<string, string | null>();
    const nicknames = new Set<string>();
    for (const r of rows) {
      if (r.account_id !== null && r.account_label !== null) labels.set(r.account_id, r.account_label);
      if (r.shared_as) names.set(r.shared_as, r.nickname);
      if (r.nickname) nicknames.add(r.nickname);
    }
    const choices = ledgerChoices(rows);
    expect(choices.accounts).toEqual([...labels].map(([id, label]) => ({ id, label })).sort((a, b) => a.label.localeCompare(b.label)));
    expect(choices.sharedNames).toEqual([...names].map(([name, nickname]) => ({ name, nickname })).sort((a, b) => compareNames(a.name, b.name)));
    expect(choices.nicknames).toEqual([...nicknames].sort(compareNames));
    expect(choices.unverified).toBe(rows.filter((r) => !r.verified).length);
    expect(choices.totals).toEqual(totalsByCurrency(rows));
    const currencies = new Set(rows.map((r) => r.currency ?? "no account"));
    expect(choices.totals.map((t) => t.currency)).toEqual([...currencies].sort((a, b) => a.localeCompare(b)));
    for (const t of choices.totals) {
      const of = rows.filter((r) => (r.currency ?? "no account") === t.currency);
      const sum = (direction: string) =>
        of.filter((r) => r.verified && (r.direction === "in") === (direction === "in")).reduce((n, r) => n + r.amount, 0);
      const counted = t.currency !== "no account";
      expect(t).toEqual({ currency: t.currency, count: of.length, inCents: counted ? sum("in") : 0, outCents: counted ? sum("out") : 0, counted });
    }
  });
});

describe("the filter bar's stored state", () => {
  it.each<[string | null, boolean]>([
    [null, true],
    ["hidden", false],
    ["shown", true],
    ["garbage", true],
  ])("%j reads as open %s", (stored, open) => {
    if (stored !== null) localStorage.setItem("quillomere.ledger.filters", stored);
    expect(readFilterBarOpen()).toBe(open);
  });

  it("writes shown and hidden", () => {
    writeFilterBarOpen(false);
    expect(localStorage.getItem("quillomere.ledger.filters")).toBe("hidden");
    writeFilterBarOpen(true);
    expect(localStorage.getItem("quillomere.ledger.filters")).toBe("shown");
  });
});
