import { describe, expect, it } from "vitest";
import { documentRow } from "../testing/records";
import type { DocumentRow, LibraryFile } from "../types";
import { listedFiles, nextSort, sortFiles, statusBadge, mixedCurrencies, type DocumentsSort } from "./listing";

function file(path: string, over: Partial<LibraryFile> = {}): LibraryFile {
  return {
    path,
    name: path.slice(path.lastIndexOf("/") + 1),
    size: 1,
    modified: null,
    added: null,
    file_deleted_at: null,
    missing: false,
    ...over,
  };
}

const readingsOf = (rows: Partial<DocumentRow>[]) => new Map(rows.map((r) => [r.path!, documentRow(r)]));

describe("sortFiles", () => {
  const files = [file("b.pdf"), file("a.pdf"), file("c.pdf"), file("d.pdf"), file("e.pdf")];
  const readings = readingsOf([
    { path: "a.pdf", closing_balance: "1,200.00", doc_date: "2026-03-31", account_label: "savings" },
    { path: "b.pdf", closing_balance: "1200.00", doc_date: "2026-04-30", account_label: "Current" },
    { path: "c.pdf", closing_balance: "-5.00", doc_date: null },
    { path: "d.pdf", closing_balance: null, doc_date: "2026-01-31" },
  ]);
  it.each<[DocumentsSort, string[]]>([
    // Rows without a balance last; equal balances by name.
    [{ key: "balance", descending: true }, ["a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"]],
    [{ key: "balance", descending: false }, ["c.pdf", "a.pdf", "b.pdf", "d.pdf", "e.pdf"]],
    [{ key: "statement", descending: true }, ["b.pdf", "a.pdf", "d.pdf", "c.pdf", "e.pdf"]],
    [{ key: "statement", descending: false }, ["d.pdf", "a.pdf", "b.pdf", "c.pdf", "e.pdf"]],
    [{ key: "account", descending: false }, ["b.pdf", "a.pdf", "c.pdf", "d.pdf", "e.pdf"]],
    [{ key: "name", descending: true }, ["e.pdf", "d.pdf", "c.pdf", "b.pdf", "a.pdf"]],
  ])("by %j", (sort, order) => {
    expect(sortFiles(files, readings, sort).map((f) => f.path)).toEqual(order);
  });

  it("orders names as a person reads them", () => {
    const named = [file("statement 10.pdf"), file("Statement 9.pdf"), file("état.pdf")];
    expect(sortFiles(named, new Map(), { key: "name", descending: false }).map((f) => f.name)).toEqual([
      "état.pdf",
      "Statement 9.pdf",
      "statement 10.pdf",
    ]);
  });

  it.each<[DocumentsSort, string, DocumentsSort]>([
    [{ key: "statement", descending: true }, "statement", { key: "statement", descending: false }],
    [{ key: "statement", descending: true }, "name", { key: "name", descending: false }],
    [{ key: "name", descending: false }, "account", { key: "account", descending: false }],
    [{ key: "name", descending: false }, "balance", { key: "balance", descending: true }],
    [{ key: "name", descending: false }, "added", { key: "added", descending: true }],
  ])("a click from %j on %s gives %j", (sort, key, next) => {
    expect(nextSort(sort, key as DocumentsSort["key"])).toEqual(next);
  });
});

describe("listedFiles", () => {
  const files = [file("march.pdf"), file("Bills/May.pdf"), file("plan.md"), file("loose.pdf")];
  const readings = readingsOf([
    { path: "march.pdf", account_id: "a1" },
    { path: "Bills/May.pdf", doc_type: "attachment" },
    { path: "plan.md", doc_type: "attachment" },
  ]);
  const view = { open: null, account: null, query: "", sort: { key: "name", descending: false } } as const;
  it.each<[string, Partial<Parameters<typeof listedFiles>[2]>, string[]]>([
    ["nothing at the overview", {}, []],
    ["a folder's files", { open: "bank_statement" }, ["march.pdf"]],
    ["a .md file as a note whatever its record says", { open: "note" }, ["plan.md"]],
    ["files without a record as unsorted", { open: "unknown" }, ["loose.pdf"]],
    ["a search over every folder by path", { query: " MA " }, ["march.pdf", "Bills/May.pdf"]],
    ["a search within the account filter", { query: "ma", account: { id: "a1" } }, ["march.pdf"]],
    ["no account, files without a record included", { query: "pdf", account: "none" }, ["loose.pdf", "Bills/May.pdf"]],
  ])("lists %s", (_, over, paths) => {
    expect(listedFiles(files, readings, { ...view, ...over }).map((f) => f.path)).toEqual(paths);
  });
});

describe("statusBadge", () => {
  const inStatements = { readableFolder: true, statementsFolder: true };
  const elsewhere = { readableFolder: false, statementsFolder: false };
  it.each<[string, Partial<LibraryFile>, Partial<DocumentRow> | null, typeof inStatements, string | null]>([
    ["a gone file", { missing: true }, { duplicate_of: { path: "x", proven: true } }, inStatements, "File removed"],
    ["a deleted file", { file_deleted_at: "2026-01-01" }, {}, inStatements, "File removed"],
    ["a proven duplicate", {}, { duplicate_of: { path: "x", proven: true } }, inStatements, "Duplicate"],
    ["an unproven duplicate", {}, { duplicate_of: { path: "x", proven: false } }, inStatements, "May be a duplicate"],
    ["the same date twice", {}, { same_date_as: "2026-03-31" }, inStatements, "Same date twice"],
    ["an unproven statement", {}, { verified: false, account_id: "a1" }, inStatements, "Unconfirmed"],
    [
      "a statement checked day by day, waiting",
      {},
      { verified: false, review: "unchecked", checked_day_by_day: true, account_id: "a1" },
      inStatements,
      "Checked day by day",
    ],
    ["a statement without a running balance, waiting", {}, { verified: false, review: "unchecked", account_id: "a1" }, inStatements, "Unconfirmed"],
    ["a statement with no account", {}, {}, inStatements, "No account"],
    ["a filed statement", {}, { account_id: "a1" }, inStatements, null],
    ["an unlinked attachment", {}, { doc_type: "attachment" }, elsewhere, "Not linked yet"],
    ["a linked attachment", {}, { doc_type: "attachment", links: 1 }, elsewhere, "Linked to 1 transaction"],
    ["an attachment linked twice", {}, { doc_type: "attachment", links: 2 }, elsewhere, "Linked to 2 transactions"],
    ["a file with no reading", {}, null, elsewhere, null],
  ])("of %s", (_, over, reading, at, text) => {
    const r = reading ? documentRow({ path: "f.pdf", ...reading }) : undefined;
    const kind = r?.doc_type ?? "unknown";
    expect(statusBadge(file("f.pdf", over), r, kind, at)?.text ?? null).toBe(text);
  });
});

it("mixedCurrencies holds only with two different currencies among the listed", () => {
  const files = [file("a.pdf"), file("b.pdf"), file("c.pdf")];
  expect(mixedCurrencies(files, readingsOf([{ path: "a.pdf", currency: "MYR" }, { path: "b.pdf", currency: "MYR" }]))).toBe(false);
  expect(mixedCurrencies(files, readingsOf([{ path: "a.pdf", currency: "MYR" }, { path: "c.pdf", currency: "SGD" }]))).toBe(true);
});
