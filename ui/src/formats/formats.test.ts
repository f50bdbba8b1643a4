// The display formats as tables of cases. The tests run in Europe/London (set
// in vite.config.ts), so the day counts cross a real change of daylight-saving
// time; date texts are compared with the page's own locale formatting.
import { describe, expect, it } from "vitest";
import { DOCUMENT_TYPES, documentRow, moneyRow } from "../testing/records";
import type { DocumentRow, MoneyContext } from "../types";
import {
  countByKind,
  dayText,
  docKind,
  groupThousands,
  isNote,
  isPdf,
  latestMonth,
  localDay,
  moneyText,
  monthText,
  monthTotals,
  needsReviewList,
  plural,
  rowDay,
  shortDate,
  shortDateOfTime,
  splitExtension,
  statementDate,
  timeText,
  twinExplanation,
  twinLabel,
  waitingText,
} from ".";

describe("moneyText", () => {
  it.each<[number | bigint, string]>([
    [-123456, "-1,234.56"],
    [5, "0.05"],
    [-5, "-0.05"],
    [0, "0.00"],
    [-0, "0.00"],
    [100, "1.00"],
    [99999, "999.99"],
    [100000, "1,000.00"],
    [123456789012, "1,234,567,890.12"],
    // The largest whole number a double holds exactly, and its negative.
    [Number.MAX_SAFE_INTEGER, "90,071,992,547,409.91"],
    [Number.MIN_SAFE_INTEGER, "-90,071,992,547,409.91"],
    // 64-bit extremes arrive exactly only as bigint.
    [9223372036854775807n, "92,233,720,368,547,758.07"],
    [-9223372036854775808n, "-92,233,720,368,547,758.08"],
    // A double beyond 2^53 is written as the value it holds, not rounded again.
    [2 ** 63, "92,233,720,368,547,758.08"],
    [1.9, "0.01"],
    [Number.NaN, ""],
    [Number.POSITIVE_INFINITY, ""],
  ])("of %s cents is %s", (cents, text) => {
    expect(moneyText(cents)).toBe(text);
  });
});

describe("groupThousands", () => {
  it.each([
    ["1234567.00", "1,234,567.00"],
    ["  1000.00 ", "1,000.00"],
    ["-1000000.50", "-1,000,000.50"],
    ["999.99", "999.99"],
    ["0.00", "0.00"],
    ["1234.5", "1234.5"],
    ["1234,56", "1234,56"],
    [" 12a4.00 ", " 12a4.00 "],
    ["1,234.00", "1,234.00"],
    ["", ""],
    ["+1000.00", "+1000.00"],
  ])("turns %j into %j", (text, grouped) => {
    expect(groupThousands(text)).toBe(grouped);
  });
});

describe("days and times", () => {
  const long = (d: Date, year = false) =>
    new Intl.DateTimeFormat(undefined, { day: "numeric", month: "long", ...(year ? { year: "numeric" } : {}) }).format(d);

  // 29 March 2026 is the day London moves its clocks forward: 23 hours long.
  const morningAfterChange = new Date(2026, 2, 30, 8, 15);
  it.each<[string, Date, Date, string]>([
    ["this morning", new Date(2026, 2, 30, 0, 1), morningAfterChange, "Today"],
    ["late tonight", new Date(2026, 2, 30, 23, 59), morningAfterChange, "Today"],
    ["yesterday evening", new Date(2026, 2, 29, 21, 30), morningAfterChange, "Yesterday"],
    ["yesterday just after midnight, a 23-hour day", new Date(2026, 2, 29, 0, 5), morningAfterChange, "Yesterday"],
    ["the day before the change", new Date(2026, 2, 28, 12), morningAfterChange, long(new Date(2026, 2, 28))],
    ["tomorrow", new Date(2026, 2, 31, 9), morningAfterChange, long(new Date(2026, 2, 31))],
    ["across the autumn change", new Date(2026, 9, 24, 23), new Date(2026, 9, 26, 0, 30), long(new Date(2026, 9, 24))],
    ["yesterday across the autumn change", new Date(2026, 9, 25, 0, 30), new Date(2026, 9, 26, 23, 30), "Yesterday"],
    ["last year", new Date(2025, 11, 31, 12), new Date(2026, 0, 2), long(new Date(2025, 11, 31), true)],
  ])("dayText of %s", (_, moment, now, text) => {
    expect(dayText(moment, now)).toBe(text);
  });

  it("localDay writes the local date with padded parts", () => {
    expect(localDay(new Date(2026, 0, 5, 23, 59))).toBe("2026-01-05");
    expect(localDay(new Date(987, 10, 30))).toBe("0987-11-30");
  });

  it("timeText has two-digit minutes; shortDate the short month and the year", () => {
    const t = new Date(2026, 5, 30, 8, 5);
    expect(timeText(t)).toBe(new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" }).format(t));
    expect(timeText(t)).toMatch(/05/);
    expect(shortDate(t)).toBe(
      new Intl.DateTimeFormat(undefined, { day: "numeric", month: "short", year: "numeric" }).format(t),
    );
    expect(shortDateOfTime(t.getTime())).toBe(shortDate(t));
    expect(shortDateOfTime(null)).toBeNull();
  });

  it.each<[string | null | undefined, Date | null]>([
    ["2026-03-05", new Date(2026, 2, 5)],
    ["2026-12-31", new Date(2026, 11, 31)],
    ["2026-00-05", null],
    ["2026-03-00", null],
    ["0000-03-05", null],
    ["2026-03", null],
    ["2026-xx-05", null],
    ["", null],
    [null, null],
    [undefined, null],
  ])("statementDate of %j", (docDate, day) => {
    const record = docDate === undefined ? undefined : { doc_date: docDate };
    expect(statementDate(record)).toBe(day ? shortDate(day) : null);
  });

  it("monthText is the long month and the year of that month's first day", () => {
    expect(monthText("2026-03")).toBe(
      new Intl.DateTimeFormat(undefined, { month: "long", year: "numeric" }).format(new Date(2026, 2, 1)),
    );
  });
});

describe("counts and names", () => {
  it.each<[number, string, string | undefined, string]>([
    [1, "file", undefined, "1 file"],
    [0, "file", undefined, "0 files"],
    [2, "file", undefined, "2 files"],
    [2, "entry", "entries", "2 entries"],
    [1, "entry", "entries", "1 entry"],
    [-1, "file", undefined, "-1 files"],
  ])("plural of %d %s", (count, word, pluralWord, text) => {
    expect(plural(count, word, pluralWord)).toBe(text);
  });

  it.each([
    ["a.b.pdf", "a.b", ".pdf"],
    ["March.pdf", "March", ".pdf"],
    [".env", ".env", ""],
    ["notes", "notes", ""],
    ["trailing.", "trailing", "."],
    ["", "", ""],
  ])("splitExtension of %j", (name, stem, extension) => {
    expect(splitExtension(name)).toEqual([stem, extension]);
  });

  it.each([
    ["March.PDF", true, false],
    ["notes.Md", false, true],
    ["pdf", false, false],
    ["a.md.pdf", true, false],
  ])("%s: isPdf %s, isNote %s", (name, pdf, note) => {
    expect(isPdf(name)).toBe(pdf);
    expect(isNote(name)).toBe(note);
  });
});

const doc = documentRow;
const TYPES = DOCUMENT_TYPES;

describe("documents and twins", () => {
  it.each<[string, Partial<DocumentRow> | null, string | null, string]>([
    ["a .MD name over an attachment record", { doc_type: "attachment" }, "Notes/Plan.MD", "note"],
    ["a record's type", { doc_type: "attachment" }, "bill.pdf", "attachment"],
    ["a record without a type", { doc_type: null }, "bill.pdf", "unknown"],
    ["no record", null, "bill.pdf", "unknown"],
    ["no record and no name", null, null, "unknown"],
  ])("docKind of %s", (_, record, name, kind) => {
    expect(docKind(record ? doc(record) : null, name)).toBe(kind);
  });

  it("countByKind counts files by the record of their path", () => {
    const byPath = new Map([
      ["s1.pdf", doc({ path: "s1.pdf" })],
      ["s2.pdf", doc({ path: "s2.pdf" })],
      ["r.pdf", doc({ path: "r.pdf", doc_type: "attachment" })],
      ["x.md", doc({ path: "x.md", doc_type: "attachment" })],
    ]);
    const files = ["s1.pdf", "s2.pdf", "r.pdf", "x.md", "y.md", "loose.pdf"].map((path) => ({ path }));
    expect(countByKind(files, byPath)).toEqual({ bank_statement: 2, attachment: 1, note: 2, unknown: 1 });
  });

  it.each<[string, Partial<DocumentRow>, string | null, string | null]>([
    [
      "a proven duplicate",
      { duplicate_of: { path: "March.pdf", proven: true } },
      "Duplicate",
      "The same statement as March.pdf. Its figures are counted twice until you remove one.",
    ],
    [
      "an unproven duplicate that also has the same date",
      { duplicate_of: { path: "March.pdf", proven: false }, same_date_as: "2026-03-31" },
      "May be a duplicate",
      "The same statement as March.pdf. Its figures are counted twice until you remove one.",
    ],
    [
      "the same date only",
      { same_date_as: "2026-03-31" },
      "Same date twice",
      "Another statement for this account has the same date, 2026-03-31, with different figures. Both are counted.",
    ],
    ["no twin", {}, null, null],
  ])("twin label and explanation of %s", (_, over, label, explanation) => {
    expect(twinLabel(doc(over))).toBe(label);
    expect(twinExplanation(doc(over))).toBe(explanation);
  });

  it("twinLabel of none is none", () => {
    expect(twinLabel(null)).toBeNull();
  });

  it("needsReviewList keeps twins and unproven readable documents, in order", () => {
    const records = [
      doc({ id: "proven" }),
      doc({ id: "unproven", verified: false }),
      doc({ id: "discarded", verified: false, review: "discarded" }),
      doc({ id: "attachment", verified: false, doc_type: "attachment" }),
      doc({ id: "untyped", verified: false, doc_type: null }),
      doc({ id: "twin", same_date_as: "2026-03-31" }),
      doc({ id: "discarded twin", review: "discarded", duplicate_of: { path: "a", proven: false } }),
    ];
    expect(needsReviewList(records, TYPES).map((r) => r.id)).toEqual(["unproven", "twin", "discarded twin"]);
    const unknownReadable = TYPES.map((t) => (t.doc_type === "unknown" ? { ...t, readable: true } : t));
    expect(needsReviewList(records, unknownReadable).map((r) => r.id)).toContain("untyped");
  });
});

describe("what waits to be checked", () => {
  const unproven = (over: Partial<DocumentRow>) => doc({ verified: false, ...over });
  // Each kind the needs-review list holds, with what is true of it: only
  // figures that were read and disagree are said not to add up.
  it.each<[string, Partial<DocumentRow>, string]>([
    ["rows to confirm", { review: "unchecked" }, "1 statement waiting for you to confirm its rows."],
    [
      "rows checked day by day",
      { review: "unchecked", checked_day_by_day: true },
      "1 statement checked day by day and waiting for you to confirm it.",
    ],
    ["a duplicate", { verified: true, duplicate_of: { path: "b.pdf", proven: true } }, "1 statement that may be a duplicate."],
    ["the same date", { verified: true, same_date_as: "2026-03-31" }, "1 statement with the same date as another."],
    ["figures that disagree", { reading: "figures_disagree" }, "1 statement whose figures did not add up."],
    ["a layout not read", { reading: "not_understood" }, "1 statement whose figures Quillomere could not read."],
    ["an earlier version's undecided", { reading: "undecided" }, "1 statement whose figures could not be checked against its balances."],
    ["no table", { reading: "no_table" }, "1 file with no table of transactions on it."],
    ["a scan", { reading: "scan" }, "1 scan with no text to read."],
    ["a locked file", { reading: "locked" }, "1 file locked with a password."],
    ["a file that is no PDF", { reading: "unreadable" }, "1 file that could not be read as a PDF."],
    ["a file not read yet", { reading: "not_read" }, "1 file not read yet."],
    ["a statement with no outcome", {}, "1 statement whose figures Quillomere could not read."],
  ])("says of %s what is true", (_, over, text) => {
    expect(waitingText([unproven(over)])).toBe(text);
  });

  it("counts each kind, in a fixed order, and joins them into one sentence", () => {
    const waiting = [
      unproven({ reading: "scan" }),
      unproven({ review: "unchecked" }),
      unproven({ reading: "scan" }),
      unproven({ reading: "figures_disagree" }),
      unproven({ review: "unchecked" }),
      unproven({ review: "unchecked", checked_day_by_day: true }),
      unproven({ review: "unchecked", checked_day_by_day: true }),
    ];
    expect(waitingText(waiting)).toBe(
      "2 statements waiting for you to confirm their rows, 2 statements checked day by day and waiting for you to confirm them, 1 statement whose figures did not add up and 2 scans with no text to read.",
    );
    expect(waitingText(waiting.slice(0, 2))).toBe("1 statement waiting for you to confirm its rows and 1 scan with no text to read.");
  });

  it("says nothing when nothing waits", () => {
    expect(waitingText([])).toBeNull();
  });
});

const row = moneyRow;

describe("money rows", () => {
  const context: MoneyContext = {
    accounts: 2,
    excluded_documents: 3,
    transactions: [
      row({ occurred_on: "2026-02-27", amount_cents: 1 }),
      row({ occurred_on: "2026-03-02", amount_cents: 250, currency: "USD" }),
      row({ occurred_on: null, doc_date: "2026-03-31", amount_cents: 1000 }),
      row({ occurred_on: "2026-03-05", amount_cents: 5, account_id: "a2" }),
      row({ occurred_on: "2026-03-06", amount_cents: 7000, direction: "in" }),
    ],
  };

  it("latestMonth reads the row's date, else its statement's", () => {
    expect(latestMonth(context)).toBe("2026-03");
    expect(latestMonth({ transactions: [row({ occurred_on: null, doc_date: null })] })).toBeNull();
    expect(latestMonth({ transactions: [] })).toBeNull();
  });

  it("rowDay dates a row by its own day, else its statement's; only the ledger's bounds want a whole day", () => {
    // [occurred_on, doc_date, the money cards' day, the ledger's day]
    const cases: [string | null, string | null, string | null, string | null][] = [
      ["2026-03-05", "2026-03-31", "2026-03-05", "2026-03-05"],
      [null, "2026-03-31", "2026-03-31", "2026-03-31"],
      [null, null, null, null],
      ["2026-03-05T10:00", null, "2026-03-05", "2026-03-05"],
      // The one place the pages part: a date too short to be a day still
      // counts in its month on the money cards, and passes no ledger bound.
      ["2026-03", "2026-03-31", "2026-03", null],
      ["", "2026-03-31", "", null],
    ];
    for (const [occurred_on, doc_date, cards, ledger] of cases) {
      expect(rowDay({ occurred_on, doc_date }), `${occurred_on} ${doc_date}`).toBe(cards);
      expect(rowDay({ occurred_on, doc_date }, true), `${occurred_on} ${doc_date}`).toBe(ledger);
    }
    expect(monthTotals({ ...context, transactions: [row({ occurred_on: "2026-03", amount_cents: 9 })] }, "out", "2026-03").totals).toEqual([
      { currency: "EUR", cents: 9 },
    ]);
  });

  it("monthTotals sums one direction per currency in currency order", () => {
    expect(monthTotals(context, "out", "2026-03")).toEqual({
      totals: [
        { currency: "EUR", cents: 1005 },
        { currency: "USD", cents: 250 },
      ],
      accounts: 2,
      excluded: 3,
    });
    expect(monthTotals(context, "in", "2026-03")).toEqual({
      totals: [{ currency: "EUR", cents: 7000 }],
      accounts: 1,
      excluded: 3,
    });
    expect(monthTotals(context, "in", "2026-02")).toEqual({ totals: [], accounts: 0, excluded: 3 });
  });
});
