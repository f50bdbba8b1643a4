// The ledger screen against a fake core: what it shows for a reply, what a
// failed read shows, the warning, the filters and totals, the sheet's
// headings and the dialogs' limits.
import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { fakeCore, type FakeAnswer } from "../testing/fakeCore";
import type { CategoryRow, LedgerRow } from "../types";
import { DEFAULT_FILTERS, DEFAULT_ORDER, type LedgerFilters, type LedgerOrder } from "./filters";
import { LedgerScreen, unverifiedWarning } from "./LedgerScreen";
import { ledgerRow } from "./testRows";

const ROWS: LedgerRow[] = [
  ledgerRow({ id: "1", description: "CORNER GROCER 22", amount: 1250, occurred_on: "2026-03-05", position: 1 }),
  ledgerRow({ id: "2", description: "SALARY", amount: 500000, direction: "in", occurred_on: "2026-03-25", position: 2 }),
  ledgerRow({ id: "3", description: "BOOKSHOP", amount: 999, occurred_on: "2026-04-02", verified: false, relative: "april.pdf" }),
];

function Host({ onError = () => {} }: { onError?: (e: unknown) => void }) {
  const [filters, setFilters] = useState<LedgerFilters>(DEFAULT_FILTERS);
  const [order, setOrder] = useState<LedgerOrder>(DEFAULT_ORDER);
  return (
    <LedgerScreen
      filters={filters}
      onFilters={setFilters}
      order={order}
      onOrder={setOrder}
      onOpenStatement={() => {}}
      onError={onError}
      onDone={() => {}}
    />
  );
}

function core(ledger: FakeAnswer, more: Record<string, FakeAnswer> = {}) {
  const categories: CategoryRow[] = [];
  return fakeCore({ ledger_list: ledger, categories_list: () => categories, ...more });
}

const line = (text: string) => screen.getByText(text).closest("tr")!;

describe("the ledger screen", () => {
  it("shows the rows, the unverified warning and totals that leave unverified amounts out", async () => {
    core(() => ROWS);
    render(<Host />);
    await screen.findByText("SALARY");
    expect(screen.getByText(/^1 row came from a statement nobody has checked yet/)).toBeInTheDocument();
    expect(within(line("BOOKSHOP")).getByText("Not checked")).toBeInTheDocument();
    const totals = document.querySelector(".book__totals")!;
    expect(totals.textContent).toBe("MYR · 3 shown · out 12.50 · in 5,000.00");
    // The newest first by default.
    const order = [...document.querySelectorAll(".book__what")].map((c) => c.textContent);
    expect(order).toEqual(["BOOKSHOP", "SALARY", "CORNER GROCER 22"]);
  });

  // Statements without an account may print any currency: their rows are
  // counted as shown, and no figure adds them up.
  it("shows a total per currency and none for rows without an account", async () => {
    const loose = { account_id: null, account_label: null, currency: null };
    core(() => [
      ledgerRow({ id: "1", ...loose, description: "NZ SHOP", amount: 129245989 }),
      ledgerRow({ id: "2", ...loose, description: "ZA SALARY", amount: 144434445, direction: "in" }),
      ledgerRow({ id: "3", ...loose, description: "IN RENT", amount: 4000 }),
      ledgerRow({ id: "4", account_id: "a1", currency: "GBP", description: "TEA", amount: 350 }),
      ledgerRow({ id: "5", account_id: "a2", account_label: "Savings", currency: "GBP", description: "PAY", amount: 10000, direction: "in" }),
    ]);
    render(<Host />);
    await screen.findByText("NZ SHOP");
    const lines = [...document.querySelectorAll(".book__totals p")].map((p) => p.textContent);
    expect(lines).toEqual([
      "GBP · 2 shown · out 3.50 · in 100.00",
      "no account · 3 shown · not counted in any total until their statements have an account",
    ]);
  });

  // Rows checked day by day against the balance printed each day are told as
  // their statement's page and the review list tell them, never "not checked".
  it("marks rows checked day by day as such, in the warning and beside each row", async () => {
    core(() => [
      ...ROWS,
      ledgerRow({ id: "4", description: "MARKET", occurred_on: "2026-04-03", verified: false, review: "unchecked", checked_day_by_day: true, relative: "days.pdf" }),
      ledgerRow({ id: "5", description: "BAKERY", occurred_on: "2026-04-04", verified: false, review: "unchecked", checked_day_by_day: true, relative: "days.pdf" }),
    ]);
    render(<Host />);
    await screen.findByText("MARKET");
    expect(document.querySelector(".book__warning")?.textContent).toBe(
      "1 row came from a statement nobody has checked yet and 2 from a statement checked day by day that you have not confirmed yet; none of them counts in any total. They are shown and marked, because a missing row and a quiet month must never look the same.",
    );
    expect(within(line("MARKET")).getByText("Checked day by day")).toBeInTheDocument();
    expect(within(line("MARKET")).queryByText("Not checked")).toBeNull();
    expect(line("MARKET").querySelector(".book__from")).toHaveAttribute("title", "Checked day by day");
    expect(within(line("BOOKSHOP")).getByText("Not checked")).toBeInTheDocument();
  });

  it.each([
    [1, 0, "1 row came from a statement nobody has checked yet, and counts in no total. It is shown and marked"],
    [3, 0, "3 rows came from a statement nobody has checked yet, and count in no total. They are shown and marked"],
    [0, 1, "1 row came from a statement checked day by day that you have not confirmed yet, and counts in no total. It is shown"],
    [0, 7, "7 rows came from a statement checked day by day that you have not confirmed yet, and count in no total. They are"],
  ])("warns of %i rows not checked and %i checked day by day", (notChecked, dayByDay, start) => {
    expect(unverifiedWarning(notChecked, dayByDay)).toMatch(new RegExp(`^${start}`));
  });

  it("warns of nothing when every row is stored as fact", () => {
    expect(unverifiedWarning(0, 0)).toBeNull();
  });

  it("narrows by search and direction, counts the filters on, and clears them", async () => {
    core(() => ROWS);
    const user = userEvent.setup();
    render(<Host />);
    await screen.findByText("SALARY");
    await user.selectOptions(screen.getByLabelText("Direction"), "out");
    expect(screen.queryByText("SALARY")).toBeNull();
    await user.type(screen.getByLabelText("Smallest amount"), "12.345");
    expect(screen.getByLabelText("Smallest amount")).toHaveAttribute("aria-invalid", "true");
    expect(screen.getByText("CORNER GROCER 22")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Hide filters" }));
    expect(localStorage.getItem("quillomere.ledger.filters")).toBe("hidden");
    expect(screen.getByRole("button", { name: "Show filters (1 on)" })).toBeInTheDocument();
    await user.type(screen.getByLabelText("Search descriptions"), "zzz");
    expect(screen.getByText("Nothing matches")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Clear filters" }));
    expect(screen.getByText("SALARY")).toBeInTheDocument();
  });

  it("sorts by a heading click and reverses on a second", async () => {
    core(() => ROWS);
    const user = userEvent.setup();
    render(<Host />);
    await screen.findByText("SALARY");
    await user.click(screen.getByRole("button", { name: "Sort by Out" }));
    expect([...document.querySelectorAll(".book__what")].map((c) => c.textContent)).toEqual(["CORNER GROCER 22", "BOOKSHOP", "SALARY"]);
    await user.click(screen.getByRole("button", { name: "Out, sorted descending. Reverse" }));
    expect(screen.getByRole("columnheader", { name: /Out/ })).toHaveAttribute("aria-sort", "ascending");
  });

  it("keeps the rows shown when a later read fails, and says why", async () => {
    let fail = false;
    const fake = core(() => {
      if (fail) throw "the database is busy";
      return ROWS;
    });
    const onError = vi.fn();
    render(<Host onError={onError} />);
    await screen.findByText("SALARY");
    fail = true;
    act(() => fake.emit("data://changed", ["documents"]));
    await screen.findByText(/The ledger could not be read again, so it shows what was read before. the database is busy/);
    expect(screen.getByText("SALARY")).toBeInTheDocument();
    expect(screen.queryByText("Nothing read yet")).toBeNull();
    expect(onError).toHaveBeenCalledWith("the database is busy");
  });

  it("never shows an empty ledger for a first read that failed", async () => {
    core(() => {
      throw "the database is busy";
    });
    render(<Host />);
    await screen.findByText("The ledger could not be read");
    expect(screen.getByText("the database is busy")).toBeInTheDocument();
    expect(screen.queryByText("Nothing read yet")).toBeNull();
  });

  it("says nothing has been read when the ledger is empty", async () => {
    core(() => []);
    render(<Host />);
    await screen.findByText("Nothing read yet");
  });

  it("files chosen rows under a new category whose name is limited as the core counts", async () => {
    const fake = core(() => ROWS, {
      categories_create: (args) => ({ id: "c9", name: args.name, shared: false, shipped: false, transactions: 0 }),
      rules_matched: () => [],
      rules_file: () => 2,
      rules_preview: () => ({ matches: 1, chosen: 0, longer: 0, taken_id: null, taken_by: null }),
    });
    const user = userEvent.setup();
    render(<Host />);
    await screen.findByText("SALARY");
    await user.click(screen.getByLabelText("Select the transaction of 12.50 on 2026-03-05"));
    await user.pointer({ keys: "[MouseRight]", target: line("CORNER GROCER 22") });
    await user.click(screen.getByRole("menuitem", { name: "Set category" }));
    expect(screen.getByLabelText("Keyword")).toHaveValue("CORNER GROCER");
    await waitFor(() => expect(screen.getByText("1 transaction contains this.")).toBeInTheDocument());
    await user.click(screen.getByRole("button", { name: "New category" }));
    const name = screen.getByRole("textbox", { name: "Name" });
    await user.type(name, "😀".repeat(41));
    expect(name).toHaveValue("😀".repeat(40));
    await user.click(screen.getByRole("button", { name: "Create and categorize" }));
    await waitFor(() => expect(fake.calls.some((c) => c.cmd === "rules_file")).toBe(true));
    expect(fake.calls.find((c) => c.cmd === "rules_file")!.args).toEqual({
      filing: ["1"],
      categoryId: "c9",
      phrase: null,
      following: [],
    });
  });
});
