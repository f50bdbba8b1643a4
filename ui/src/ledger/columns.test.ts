import { describe, expect, it } from "vitest";
import {
  clampWidth,
  columnFloors,
  COLUMN_KEYS,
  COLUMNS,
  columnSpec,
  DEFAULT_LAYOUT,
  DEFAULT_WIDTHS,
  fillSpare,
  moveColumn,
  readFill,
  readLayout,
  readWidths,
  resizeColumn,
  sheetWidth,
  shownWidths,
  squeezeToRoom,
  statementMarks,
  stepColumn,
  toggleColumn,
  visibleColumns,
  writeFill,
  writeLayout,
  writeWidths,
  type ColumnKey,
  type ColumnWidths,
} from "./columns";
import { ledgerRow } from "./testRows";

describe("the columns", () => {
  it("are eleven, in their default order, with headings, widths and limits", () => {
    expect(COLUMNS.map((c) => [c.key, c.heading, c.width, c.min, c.hideable])).toEqual([
      ["date", "Date", 7, 6.75, false],
      ["description", "Item", 16, 5, false],
      ["out", "Out", 6.5, 5.5, false],
      ["in", "In", 6.5, 5.5, false],
      ["balance", "Balance", 7, 6, true],
      ["attachment", "Attachment", 8, 4.5, true],
      ["category", "Category", 8, 5, true],
      ["account", "Account", 7, 4.5, true],
      ["shared", "Shared as", 9, 5.5, true],
      ["nickname", "Nickname", 8, 5.5, true],
      ["statement", "From", 11, 5, true],
    ]);
  });
});

describe("widths", () => {
  it.each<[ColumnKey, number, number]>([
    ["date", 2, 6.75],
    ["nickname", 100, 60],
    ["balance", 7.3, 7.3125],
    ["description", 5, 5],
    ["out", 8.03, 8.0625 - 0.0625],
  ])("clampWidth(%s, %f) is %f", (key, width, clamped) => {
    expect(clampWidth(key, width)).toBe(clamped);
  });

  it("sums the shown widths with the tick column", () => {
    expect(sheetWidth(DEFAULT_WIDTHS, ["date", "description"])).toBe(2.25 + 7 + 16);
    expect(sheetWidth(DEFAULT_WIDTHS, COLUMN_KEYS)).toBe(2.25 + 94);
    // Every column at its minimum leaves spare room in a window 1280 pixels wide (about 64 rem).
    const least = Object.fromEntries(COLUMNS.map((c) => [c.key, c.min])) as ColumnWidths;
    expect(sheetWidth(least, COLUMN_KEYS)).toBe(2.25 + 58.75);
  });

  const shown: ColumnKey[] = ["date", "description", "out", "in"];
  // 7 + 16 + 6.5 + 6.5 = 36, with the tick column 38.25.
  it.each<[string, number, number, number]>([
    ["grows into spare room only", 5, 40, 16 + 1.75],
    ["grows fully when the room allows", 5, 100, 21],
    ["does not grow once the room is full", 5, 30, 16],
    ["shrinks whatever the room", -3, 30, 13],
    ["shrinks no further than its minimum", -30, 30, 5],
    ["grows no wider than 60", 80, 1000, 60],
  ])("resizeColumn %s", (_, change, room, width) => {
    expect(resizeColumn(DEFAULT_WIDTHS, "description", change, room, shown).description).toBe(width);
  });

  it("grows by at most 7.75 rem when 90 of 100 rem are used", () => {
    const widths: ColumnWidths = { ...DEFAULT_WIDTHS, description: 90 - 20 };
    expect(sheetWidth(widths, shown)).toBe(92.25);
    expect(resizeColumn(widths, "date", 20, 100, shown).date).toBe(7 + 7.75);
  });

  it.each<[string, number, "description" | "statement", ColumnKey[], Partial<ColumnWidths>]>([
    ["description takes the spare room", 50, "description", shown, { description: 16 + 11.75 }],
    ["statement takes it when chosen and shown", 60, "statement", [...shown, "statement"], { statement: 11 + 10.75 }],
    ["description takes it when statement is left out", 50, "statement", shown, { description: 27.75 }],
    ["nothing changes without spare room", 30, "description", shown, {}],
    ["nothing changes before the room is measured", Infinity, "description", shown, {}],
  ])("fillSpare: %s", (_, room, fill, keys, changed) => {
    expect(fillSpare(DEFAULT_WIDTHS, room, fill, keys)).toEqual({ ...DEFAULT_WIDTHS, ...changed });
  });

  it("squeezes every shown column in proportion to its slack, never below its minimum", () => {
    // Slack: 0.25 + 11 + 1 + 1 = 13.25; excess 38.25 - 31.625 = 6.625, so half of each slack goes.
    expect(squeezeToRoom(DEFAULT_WIDTHS, 31.625, shown)).toEqual({
      ...DEFAULT_WIDTHS,
      date: 6.875,
      description: 10.5,
      out: 6,
      in: 6,
    });
    const tight = squeezeToRoom(DEFAULT_WIDTHS, 10, shown);
    expect(shown.map((k) => tight[k])).toEqual([6.75, 5, 5.5, 5.5]);
    expect(squeezeToRoom(DEFAULT_WIDTHS, 40, shown)).toBe(DEFAULT_WIDTHS);
    expect(squeezeToRoom(DEFAULT_WIDTHS, Infinity, shown)).toBe(DEFAULT_WIDTHS);
  });
});

describe("squeezing with the meaning column kept", () => {
  const all = [...COLUMN_KEYS];
  const mins = (keys: readonly ColumnKey[]) => keys.reduce((sum, k) => sum + columnSpec(k).min, 0);
  const others = (keep: ColumnKey) => all.filter((k) => k !== keep);

  it("takes every other column to its minimum before the kept one gives anything", () => {
    // The default window's sheet has about 64 rem.
    const next = squeezeToRoom(DEFAULT_WIDTHS, 64, all, "description");
    for (const k of others("description")) expect(next[k]).toBe(columnSpec(k).min);
    expect(next.description).toBeCloseTo(64 - 2.25 - mins(others("description")), 6);
    expect(sheetWidth(next, all)).toBeCloseTo(64, 6);
  });

  it("leaves the kept column whole while the others' slack covers the excess", () => {
    const room = sheetWidth(DEFAULT_WIDTHS, all) - 3;
    const next = squeezeToRoom(DEFAULT_WIDTHS, room, all, "description");
    expect(next.description).toBe(DEFAULT_WIDTHS.description);
    expect(sheetWidth(next, all)).toBeCloseTo(room, 6);
    for (const k of all) expect(next[k]).toBeGreaterThanOrEqual(columnSpec(k).min);
  });

  it("keeps the statement column when it is the one that fills", () => {
    const next = squeezeToRoom(DEFAULT_WIDTHS, 80, all, "statement");
    expect(next.statement).toBe(DEFAULT_WIDTHS.statement);
    expect(next.description).toBeLessThan(DEFAULT_WIDTHS.description);
  });

  it("gives the description more of the default window than an even squeeze does", () => {
    const even = squeezeToRoom(DEFAULT_WIDTHS, 64, all);
    const kept = shownWidths(DEFAULT_WIDTHS, 64, "description", all);
    expect(kept.description).toBeGreaterThan(even.description + 1.5);
    expect(sheetWidth(kept, all)).toBeCloseTo(64, 6);
  });
});

describe("what the rows need of the columns", () => {
  const all = [...COLUMN_KEYS];

  it.each([
    ["a proven statement", { verified: true }, []],
    ["rows nobody has checked", { verified: false, review: "unchecked" as const }, ["Not checked"]],
    ["rows checked day by day", { verified: false, review: "unchecked" as const, checked_day_by_day: true }, ["Checked day by day"]],
    ["rows the person confirmed", { verified: true, review: "confirmed" as const, checked_day_by_day: true }, ["Confirmed by you"]],
  ])("marks %s in the From column as its page says", (_, over, marks) => {
    expect(statementMarks(ledgerRow({ id: "1", ...over }))).toEqual(marks);
  });

  it("lets columns no row fills give up width, and holds the widest mark in the From column", () => {
    const plain = columnFloors([ledgerRow({ id: "1" })]);
    expect(plain.statement).toBeUndefined();
    for (const key of ["attachment", "category"] as ColumnKey[]) expect(plain[key]).toBeLessThan(columnSpec(key).min);
    // Their notes and buttons need all their minimum.
    expect(plain.shared).toBeUndefined();
    expect(plain.nickname).toBeUndefined();
    // Every row has an account here.
    expect(plain.account).toBeUndefined();
    const filled = columnFloors([
      ledgerRow({ id: "1", attachments: ["r.pdf"], category_name: "Food" }),
    ]);
    expect(filled).toEqual({});
    const waiting = columnFloors([
      ledgerRow({ id: "1", verified: false, review: "unchecked" }),
      ledgerRow({ id: "2", verified: false, review: "unchecked", checked_day_by_day: true }),
    ]);
    const notChecked = columnFloors([ledgerRow({ id: "1", verified: false, review: "unchecked" })]);
    expect(notChecked.statement).toBeGreaterThan(columnSpec("statement").min);
    expect(waiting.statement).toBeGreaterThan(notChecked.statement!);
  });

  it("squeezes no column below what its rows need, and widens one narrower than its marks", () => {
    const floors = columnFloors([ledgerRow({ id: "1", verified: false, review: "unchecked", checked_day_by_day: true })]);
    const narrowed = { ...DEFAULT_WIDTHS, statement: 6 };
    const next = squeezeToRoom(narrowed, 64, all, "description", floors);
    expect(next.statement).toBe(floors.statement);
    expect(next.category).toBe(floors.category);
    expect(next.description).toBeGreaterThanOrEqual(columnSpec("description").min);
    // With room to spare nothing is squeezed, but the marks still get their width.
    const roomy = squeezeToRoom(narrowed, 200, all, "description", floors);
    expect(roomy).toEqual({ ...narrowed, statement: floors.statement });
  });

  it("gives the description what empty columns do not need at the default window", () => {
    const floors = columnFloors([ledgerRow({ id: "1", account_label: null })]);
    const before = shownWidths(DEFAULT_WIDTHS, 64, "description", all);
    const after = shownWidths(DEFAULT_WIDTHS, 64, "description", all, floors);
    expect(after.description).toBeGreaterThan(before.description + 2.5);
    expect(sheetWidth(after, all)).toBeCloseTo(64, 6);
  });
});

describe("the layout", () => {
  it.each<[string, ColumnKey, ColumnKey, ColumnKey[]]>([
    ["forward", "date", "out", ["description", "out", "date", "in"]],
    ["backward", "in", "description", ["date", "in", "description", "out"]],
    ["onto itself", "in", "in", ["date", "description", "out", "in"]],
    ["to a key not in the order", "in", "statement", ["date", "description", "out", "in"]],
  ])("moveColumn %s", (_, moved, target, order) => {
    const layout = { order: ["date", "description", "out", "in"] as ColumnKey[], hidden: [] };
    expect(moveColumn(layout, moved, target).order).toEqual(order);
  });

  it("toggles hideable columns only, and shows the visible keys in order", () => {
    const hidden = toggleColumn(DEFAULT_LAYOUT, "balance");
    expect(hidden.hidden).toEqual(["balance"]);
    expect(visibleColumns(hidden)).not.toContain("balance");
    expect(toggleColumn(hidden, "balance").hidden).toEqual([]);
    expect(toggleColumn(DEFAULT_LAYOUT, "date")).toBe(DEFAULT_LAYOUT);
  });

  it("steps a column past the next shown one, skipping the columns a sheet leaves out", () => {
    const shown = visibleColumns(DEFAULT_LAYOUT).filter((k) => k !== "statement" && k !== "account");
    const moved = stepColumn(DEFAULT_LAYOUT, "category", 1, shown);
    expect(moved.order.slice(6, 9)).toEqual(["account", "shared", "category"]);
    expect(stepColumn(DEFAULT_LAYOUT, "date", -1, shown)).toBe(DEFAULT_LAYOUT);
    expect(stepColumn(DEFAULT_LAYOUT, "nickname", 1, shown)).toBe(DEFAULT_LAYOUT);
  });
});

describe("what storage gives back", () => {
  it.each<[string, string | null, Partial<ColumnWidths>]>([
    ["nothing stored", null, {}],
    ["damaged JSON", "{date: 7", {}],
    ["a list", "[1,2]", {}],
    ["a number", "12", {}],
    ["clamped and unknown keys ignored", '{"date": 2, "nickname": 100, "mystery": 5}', { date: 6.75, nickname: 60 }],
    // A width stored when the minimums were smaller is raised to today's minimum; a wider one is kept.
    ["narrower than the minimum of today", '{"date": 6, "category": 4, "shared": 12}', { date: 6.75, category: 5, shared: 12 }],
    ["the nearest sixteenth", '{"balance": 7.3}', { balance: 7.3125 }],
    ["values that are not numbers", '{"date": "9", "out": null, "in": 7}', { in: 7 }],
  ])("widths: %s", (_, stored, changed) => {
    if (stored !== null) localStorage.setItem("quillomere.ledger.columns", stored);
    expect(readWidths()).toEqual({ ...DEFAULT_WIDTHS, ...changed });
  });

  it("reads the widths it wrote", () => {
    writeWidths({ ...DEFAULT_WIDTHS, out: 9.5 });
    expect(readWidths().out).toBe(9.5);
  });

  it.each<[string | null, string]>([
    [null, "description"],
    ["statement", "statement"],
    ["description", "description"],
    ["other", "description"],
  ])("fill %j reads as %s", (stored, fill) => {
    if (stored !== null) localStorage.setItem("quillomere.ledger.columns.fill", stored);
    expect(readFill()).toBe(fill);
  });

  it("reads the fill it wrote", () => {
    writeFill("statement");
    expect(readFill()).toBe("statement");
  });

  const order = COLUMN_KEYS;
  it.each<[string, string | null, ColumnKey[], ColumnKey[]]>([
    ["nothing stored", null, [...order], []],
    ["damaged JSON", '{"order": [', [...order], []],
    ["a text", '"date"', [...order], []],
    [
      "a missing column back beside its default neighbour",
      JSON.stringify({ order: order.filter((k) => k !== "shared"), hidden: [] }),
      [...order],
      [],
    ],
    [
      "moved columns kept, repeats and unknown keys dropped",
      JSON.stringify({ order: ["in", "date", "in", "bogus", 7], hidden: ["balance", "date", "out", "balance", "x"] }),
      // Each missing key follows its default neighbour: balance follows in, wherever in now is.
      ["in", "balance", "attachment", "category", "account", "shared", "nickname", "statement", "date", "description", "out"],
      ["balance"],
    ],
    ["a missing date goes first", JSON.stringify({ order: ["description"], hidden: "no" }), [...order], []],
    ["order not a list", JSON.stringify({ order: "date", hidden: ["nickname"] }), [...order], ["nickname"]],
  ])("layout: %s", (_, stored, expectedOrder, hidden) => {
    if (stored !== null) localStorage.setItem("quillomere.ledger.columns.layout", stored);
    expect(readLayout()).toEqual({ order: expectedOrder, hidden });
  });

  it("reads the layout it wrote", () => {
    const layout = toggleColumn(moveColumn(DEFAULT_LAYOUT, "statement", "date"), "nickname");
    writeLayout(layout);
    expect(readLayout()).toEqual(layout);
  });

  it("falls back to the defaults when storage throws", () => {
    const original = Storage.prototype.getItem;
    Storage.prototype.getItem = () => {
      throw new Error("denied");
    };
    try {
      expect(readLayout()).toEqual(DEFAULT_LAYOUT);
      expect(readWidths()).toEqual(DEFAULT_WIDTHS);
      expect(readFill()).toBe("description");
    } finally {
      Storage.prototype.getItem = original;
    }
  });
});
