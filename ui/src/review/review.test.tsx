// The review list: what each kind of listed document says, and what its
// right-click menu offers for the rows it acts on.
import { fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { documentRow } from "../testing/records";
import type { DocumentRow } from "../types";
import { ReviewScreen } from "./ReviewScreen";

const unchecked = (path: string, transactions = 3) =>
  documentRow({ path, verified: false, review: "unchecked", transactions });

function show(documents: DocumentRow[]) {
  const calls = { open: vi.fn(), discard: vi.fn(), trash: vi.fn(), file: vi.fn() };
  render(
    <ReviewScreen
      documents={documents}
      onOpenStatement={calls.open}
      onDiscard={calls.discard}
      onTrash={calls.trash}
      onOpenFile={calls.file}
      onNavigate={() => {}}
    />,
  );
  return calls;
}

const menuItems = () => screen.getAllByRole("menuitem").map((i) => [i.textContent, i.getAttribute("aria-disabled") === "true"]);

describe("ReviewScreen", () => {
  it("says there is nothing to check for an empty list", () => {
    show([]);
    expect(screen.getByText("Nothing to check")).toBeInTheDocument();
  });

  it("describes each kind of document, singular for one row", () => {
    show([
      unchecked("one.pdf", 1),
      documentRow({ path: "held.pdf", verified: false, reading: "figures_disagree" }),
      documentRow({ path: "other.pdf", verified: false, doc_type: "unknown" }),
    ]);
    expect(screen.getByText("3 documents to check")).toBeInTheDocument();
    expect(screen.getByText(/^1 row waiting for you to confirm\./)).toBeInTheDocument();
    expect(screen.getByText("A bank statement whose figures did not add up")).toBeInTheDocument();
    expect(screen.getByText("Added, but nothing could be read from it")).toBeInTheDocument();
    expect(screen.getByText("Not checked")).toBeInTheDocument();
    expect(screen.getAllByText("Unconfirmed")).toHaveLength(2);
    expect(screen.getAllByRole("checkbox")).toHaveLength(1);
  });

  it.each([
    {
      checked_day_by_day: false,
      transactions: 3,
      says: "3 rows waiting for you to confirm. This statement has no running balance to check them against.",
      badge: "Not checked",
    },
    {
      checked_day_by_day: true,
      transactions: 11,
      says: "11 rows waiting for you to confirm. They were checked day by day against the balance printed each day.",
      badge: "Checked day by day",
    },
  ])("says how a waiting statement's rows were checked, its badge as its line (day by day: $checked_day_by_day)", ({ says, badge, ...row }) => {
    show([documentRow({ path: "waiting.pdf", verified: false, review: "unchecked", ...row })]);
    expect(screen.getByText(says)).toBeInTheDocument();
    expect(screen.getByText(badge, { selector: ".badge__text" })).toBeInTheDocument();
    // The one badge of the line says nothing else about its checking.
    expect(screen.getAllByText(/checked/i, { selector: ".badge__text" })).toHaveLength(1);
  });

  it.each([
    { reading: "scan", says: "A scan or a photo: there is no text to read" },
    { reading: "locked", says: "Locked with a password: open it on its page" },
    { reading: "unreadable", says: "This file could not be read as a PDF" },
    { reading: "no_table", says: "Nothing on it was recognised as a table of transactions" },
    { reading: "undecided", says: "A bank statement whose figures could not be checked against its balances" },
    { reading: "not_understood", says: "A bank statement whose figures Quillomere could not read" },
    { reading: "not_read", says: "Nothing has been read from it yet" },
  ] as const)("says what became of a statement from which no figures came ($reading)", ({ reading, says }) => {
    show([documentRow({ path: "s.pdf", verified: false, reading })]);
    expect(screen.getByText(says)).toBeInTheDocument();
    expect(screen.queryByText(/did not add up/)).toBeNull();
  });

  it("offers a proven twin only review, open and delete, without a selection bar", async () => {
    const calls = show([documentRow({ path: "twin.pdf", duplicate_of: { path: "a.pdf", proven: true } })]);
    expect(screen.queryByText("Select all")).toBeNull();
    expect(screen.getByText("Duplicate")).toBeInTheDocument();
    fireEvent.contextMenu(screen.getByText("twin.pdf"));
    expect(menuItems().map(([label]) => label)).toEqual(["Review statement", "Open original file", "Delete statement"]);
    await userEvent.click(screen.getByRole("menuitem", { name: "Delete statement" }));
    expect(calls.trash).toHaveBeenCalledWith(["twin.pdf"]);
  });

  it("acts on all three chosen rows from a right-click inside the selection", async () => {
    const calls = show([unchecked("a.pdf"), unchecked("b.pdf"), unchecked("c.pdf")]);
    await userEvent.click(screen.getByRole("button", { name: "Select all" }));
    expect(screen.getByText("3 of 3 selected")).toBeInTheDocument();
    fireEvent.contextMenu(screen.getByText("b.pdf"));
    expect(menuItems()).toEqual([
      ["Review statement (one at a time)", true],
      ["Open original file (one at a time)", true],
      ["Discard figures of 3 statements", false],
    ]);
    await userEvent.click(screen.getByRole("menuitem", { name: "Discard figures of 3 statements" }));
    expect(calls.discard).toHaveBeenCalledWith(["a.pdf", "b.pdf", "c.pdf"]);
    expect(screen.getByText("3 statements to confirm")).toBeInTheDocument();
  });

  it("opens a row's statement, and its original without opening the row", async () => {
    const calls = show([unchecked("a.pdf")]);
    await userEvent.click(screen.getByText("a.pdf"));
    expect(calls.open).toHaveBeenCalledWith("a.pdf");
    await userEvent.click(within(screen.getByText("a.pdf").closest(".row") as HTMLElement).getByRole("button", { name: "Open the original" }));
    expect(calls.file).toHaveBeenCalledWith("a.pdf");
    expect(calls.open).toHaveBeenCalledTimes(1);
  });
});
