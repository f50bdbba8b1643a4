import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BURST_PAUSE_MS } from "../stores/coalesce";
import { fakeCore } from "../testing/fakeCore";
import type { SearchResults, TransactionHit } from "../types";
import { FoundList, kindLabel } from "./FoundList";

const NOTHING: SearchResults = {
  ran: true,
  transactions: { items: [], total: 0 },
  documents: { items: [], total: 0 },
  notes: { items: [], total: 0 },
};

function hit(over: Partial<TransactionHit> = {}): TransactionHit {
  return {
    relative: "march.pdf",
    document_id: "d1",
    doc_date: "2026-03-31",
    verified: true,
    account_label: "Everyday",
    currency: "EUR",
    occurred_on: "2026-03-05",
    description: "Coffee shop",
    amount: 450,
    direction: "out",
    ...over,
  };
}

const withTransactions = (n: number, total = n): SearchResults => ({
  ...NOTHING,
  transactions: { items: Array.from({ length: n }, (_, i) => hit({ description: `Coffee ${i + 1}` })), total },
});

/** A search box the test types into, as the home screen drives the list. */
function Typed({ onError = () => {} }: { onError?: (e: unknown) => void }) {
  const [text, setText] = useState("");
  return (
    <>
      <input aria-label="query" value={text} onChange={(e) => setText(e.target.value)} />
      <FoundList text={text} onOpen={() => {}} onError={onError} />
    </>
  );
}

const type = (text: string) => fireEvent.change(screen.getByLabelText("query"), { target: { value: text } });
const searches = (core: ReturnType<typeof fakeCore>) => core.calls.filter((c) => c.cmd === "documents_search");

describe("when FoundList searches", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("starts one search per 180 ms pause, for the text as it stands then", async () => {
    const core = fakeCore({ documents_search: () => NOTHING });
    render(<Typed />);
    await act(() => vi.advanceTimersByTimeAsync(180));
    expect(searches(core).map((c) => c.args)).toEqual([{ query: null }]);
    type("co");
    await act(() => vi.advanceTimersByTimeAsync(100));
    type("coff");
    await act(() => vi.advanceTimersByTimeAsync(179));
    expect(searches(core)).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(searches(core).map((c) => c.args)).toEqual([{ query: null }, { query: "coff" }]);
    // Each keystroke within the pause starts the wait again.
    for (const text of ["coffe", "coffee", "coffee "]) {
      type(text);
      await act(() => vi.advanceTimersByTimeAsync(150));
    }
    expect(searches(core)).toHaveLength(2);
    await act(() => vi.advanceTimersByTimeAsync(30));
    expect(searches(core).map((c) => c.args.query)).toEqual([null, "coff", "coffee "]);
  });

  it("never lets a slow older answer replace a newer one", async () => {
    const waiting: Record<string, (r: SearchResults) => void> = {};
    fakeCore({ documents_search: ({ query }) => new Promise((r) => (waiting[String(query)] = r)) });
    render(<Typed />);
    type("rent");
    await act(() => vi.advanceTimersByTimeAsync(180));
    type("coffee");
    await act(() => vi.advanceTimersByTimeAsync(180));
    await act(async () => waiting.coffee(withTransactions(1)));
    expect(screen.getByText("Coffee 1")).toBeInTheDocument();
    await act(async () => waiting.rent({ ...NOTHING, transactions: { items: [hit({ description: "Rent" })], total: 1 } }));
    expect(screen.queryByText("Rent")).toBeNull();
    expect(screen.getByText("Coffee 1")).toBeInTheDocument();
  });

  it("shows the spinner only until the first answer, then keeps that answer while the next runs", async () => {
    let answer: (r: SearchResults) => void = () => {};
    fakeCore({ documents_search: () => new Promise((r) => (answer = r)) });
    render(<Typed />);
    type("coffee");
    await act(() => vi.advanceTimersByTimeAsync(180));
    expect(screen.getByRole("status", { name: "Working" })).toBeInTheDocument();
    await act(async () => answer(withTransactions(2)));
    type("coffee s");
    await act(() => vi.advanceTimersByTimeAsync(180));
    expect(screen.queryByRole("status", { name: "Working" })).toBeNull();
    expect(screen.getByText("Coffee 2")).toBeInTheDocument();
  });

  it("searches again once for a burst of changes to the library", async () => {
    const core = fakeCore({ documents_search: () => NOTHING });
    render(<Typed />);
    type("coffee");
    await act(() => vi.advanceTimersByTimeAsync(180));
    await act(() => vi.advanceTimersByTimeAsync(0));
    for (let i = 0; i < 20; i++) core.emit("data://changed", [i % 2 ? "files" : "documents"]);
    await act(() => vi.advanceTimersByTimeAsync(BURST_PAUSE_MS));
    expect(searches(core).map((c) => c.args.query)).toEqual(["coffee", "coffee"]);
    core.emit("data://changed", ["reminders"]);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(searches(core)).toHaveLength(2);
  });

  it("sends a failure to the error route and keeps the last answer", async () => {
    let fail = false;
    fakeCore({
      documents_search: () => {
        if (fail) throw "The search index could not be read.";
        return withTransactions(1);
      },
    });
    const onError = vi.fn();
    render(<Typed onError={onError} />);
    type("coffee");
    await act(() => vi.advanceTimersByTimeAsync(180));
    fail = true;
    type("coffees");
    await act(() => vi.advanceTimersByTimeAsync(180));
    expect(onError).toHaveBeenCalledWith("The search index could not be read.");
    expect(screen.getByText("Coffee 1")).toBeInTheDocument();
  });
});

describe("what FoundList shows", () => {
  const shown = async (reply: SearchResults, text = "coffee") => {
    fakeCore({ documents_search: () => reply });
    const onOpen = vi.fn();
    render(<FoundList text={text} onOpen={onOpen} onError={() => {}} />);
    return onOpen;
  };

  it.each([
    ["co", "Keep typing"],
    ["  ", "What are you looking for?"],
  ])("with nothing run for %j says %s", async (text, title) => {
    await shown({ ...NOTHING, ran: false }, text);
    expect(await screen.findByText(title)).toBeInTheDocument();
  });

  it("says nothing matches when every group is empty", async () => {
    await shown(NOTHING);
    expect(await screen.findByText("Nothing matches that")).toBeInTheDocument();
  });

  it("folds a group of seven to five rows and opens it with Show all", async () => {
    await shown(withTransactions(7));
    expect(await screen.findByText("Coffee 1")).toBeInTheDocument();
    expect(screen.queryByText("Coffee 6")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Show all 7" }));
    expect(screen.getByText("Coffee 7")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Show fewer" })).toBeInTheDocument();
    expect(screen.queryByText(/Narrow the search/)).toBeNull();
  });

  it("says how many of a cut group it shows", async () => {
    await shown(withTransactions(60, 75));
    fireEvent.click(await screen.findByRole("button", { name: "Show all 75" }));
    expect(screen.getByText("Showing 60 of 75. Narrow the search to see the rest.")).toBeInTheDocument();
  });

  it("leaves out a group without matches and lays out each kind of row", async () => {
    const onOpen = await shown({
      ran: true,
      transactions: {
        items: [hit({ description: null, amount: 123456, verified: false }), hit({ direction: "in", amount: 5 })],
        total: 2,
      },
      documents: { items: [{ relative: "Bills/May.pdf", kind: "unsorted", doc_date: null }], total: 1 },
      notes: { items: [], total: 0 },
    });
    expect(await screen.findByText("No description on this row")).toBeInTheDocument();
    expect(screen.queryByRole("heading", { name: "Notes" })).toBeNull();
    expect(screen.getByRole("heading", { name: "Transactions" })).toBeInTheDocument();
    expect(screen.getByText("2026-03-05 · Everyday (EUR) · march.pdf · unverified")).toBeInTheDocument();
    expect(screen.getByText("−1,234.56")).toHaveClass("found__amount", "found__amount--out");
    expect(screen.getByText("+0.05")).toHaveClass("found__amount--in");
    expect(screen.getByText("Not sorted yet")).toBeInTheDocument();
    fireEvent.click(screen.getByText("Bills/May.pdf"));
    expect(onOpen).toHaveBeenCalledWith("Bills/May.pdf");
  });

  it.each([
    ["bank_statement", "Bank statement"],
    ["note", "Note"],
    ["unsorted", "Not sorted yet"],
    ["attachment", "Attachment"],
    ["unknown", "Unknown"],
    ["tax_form", "Tax form"],
  ])("kindLabel of %s is %s", (kind, label) => {
    expect(kindLabel(kind)).toBe(label);
  });
});
