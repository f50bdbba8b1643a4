import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState, type ReactNode } from "react";
import { describe, expect, it, vi, type Mock } from "vitest";
import { fakeCore, type FakeAnswer } from "../testing/fakeCore";
import { DOCUMENT_TYPES, documentRow } from "../testing/records";
import type { AccountRow, DocTypeKey, DocumentRow, LibraryFile } from "../types";
import { DocumentsScreen, type DocumentsScreenProps } from "./DocumentsScreen";
import { START_SORT, type AccountFilter } from "./listing";

function file(path: string, over: Partial<LibraryFile> = {}): LibraryFile {
  return { path, name: path, size: 1, modified: null, added: null, file_deleted_at: null, missing: false, ...over };
}

const EVERYDAY: AccountRow = { id: "a1", label: "Everyday", bank: null, account_number: null, currency: "MYR", documents: 1 };

type Spy = Mock<(...args: unknown[]) => void>;

/** The screen with the view state the App keeps, and every callback a spy. */
function setup(options: {
  files: LibraryFile[];
  readings?: Partial<DocumentRow>[];
  open?: DocTypeKey | null;
  running?: number;
  answers?: Record<string, FakeAnswer>;
  accounts?: AccountRow[];
  needsReview?: DocumentRow[];
}) {
  const core = fakeCore({
    accounts_list: () => options.accounts ?? [EVERYDAY],
    accounts_suggested_currencies: () => ["MYR", "SGD"],
    documents_set_account: () => null,
    library_reveal: () => null,
    ...options.answers,
  });
  const readings = new Map((options.readings ?? []).map((r) => [r.path!, documentRow(r)]));
  const spies: Record<string, Spy> = {};
  const spy = (name: keyof DocumentsScreenProps): Spy => (spies[name] ??= vi.fn());
  let done: ReactNode = null;
  function Harness() {
    const [open, setOpen] = useState<DocTypeKey | null>(options.open ?? null);
    const [account, setAccount] = useState<AccountFilter>(null);
    const [query, setQuery] = useState("");
    const [sort, setSort] = useState(START_SORT);
    const [, redraw] = useState(0);
    return (
      <>
        <DocumentsScreen
          files={options.files}
          readings={readings}
          folders={DOCUMENT_TYPES}
          reading={{ running: options.running !== undefined, remaining: options.running ?? 0 }}
          trashCount={2}
          needsReview={options.needsReview ?? []}
          open={open}
          onOpen={(f) => (spy("onOpen")(f), setOpen(f))}
          account={account}
          onAccount={(a) => (spy("onAccount")(a), setAccount(a))}
          query={query}
          onQuery={setQuery}
          sort={sort}
          onSort={setSort}
          onRead={spy("onRead")}
          onMoveTo={spy("onMoveTo")}
          onTrash={spy("onTrash")}
          onForget={spy("onForget")}
          onDone={(c) => {
            done = c;
            redraw((n) => n + 1);
          }}
          onShow={(f, a) => {
            setOpen(f);
            setAccount(a === null ? null : { id: a });
            setQuery("");
          }}
          onRefresh={spy("onRefresh")}
          onError={spy("onError")}
          onImport={spy("onImport")}
          onOpenNote={spy("onOpenNote")}
          onOpenDocument={spy("onOpenDocument")}
          onOpenTrash={spy("onOpenTrash")}
          onOpenReview={spy("onOpenReview")}
        />
        <div data-testid="toast">{done}</div>
      </>
    );
  }
  render(<Harness />);
  return { core, spy };
}

const rowOf = (name: string) => screen.getByText(name, { selector: ".row__title" }).closest(".row") as HTMLElement;
const menuItems = () => screen.getAllByRole("menuitem").map((m) => m.textContent);

describe("DocumentsScreen", () => {
  it("shows the folders with their counts and the places to check and the trash", async () => {
    const { spy } = setup({
      files: [file("march.pdf"), file("april.pdf"), file("plan.md"), file("loose.pdf")],
      readings: [{ path: "march.pdf" }, { path: "april.pdf" }],
    });
    expect(screen.getByRole("heading", { name: "Documents", level: 1 })).toBeInTheDocument();
    expect(screen.getByText("4 documents")).toBeInTheDocument();
    expect(within(rowOf("Bank statements")).getByText("2")).toBeInTheDocument();
    expect(within(rowOf("Attachments")).queryByText(/\d/)).toBeNull();
    expect(within(rowOf("Trash")).getByText("Deleted documents, kept until you remove them.")).toBeInTheDocument();
    fireEvent.click(rowOf("Trash"));
    expect(spy("onOpenTrash")).toHaveBeenCalled();
    fireEvent.click(rowOf("Bank statements"));
    expect(await screen.findByRole("heading", { name: "Bank statements", level: 1 })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "All folders" })).toBeInTheDocument();
  });

  // What waits is mostly not figures that failed to add up: each kind is told as it is.
  it("says under Documents to check what waits there, kind by kind, and what lands there when nothing does", () => {
    const waiting = [
      documentRow({ path: "scan.pdf", verified: false, reading: "scan" }),
      documentRow({ path: "locked.pdf", verified: false, reading: "locked" }),
      documentRow({ path: "days.pdf", verified: false, review: "unchecked", checked_day_by_day: true }),
    ];
    setup({ files: [file("scan.pdf"), file("locked.pdf"), file("days.pdf")], needsReview: waiting });
    const places = rowOf("Documents to check");
    expect(within(places).getByText("3")).toBeInTheDocument();
    expect(places.querySelector(".row__meta")?.textContent).toBe(
      "1 statement checked day by day and waiting for you to confirm it, 1 scan with no text to read and 1 file locked with a password.",
    );
    expect(places.textContent).not.toMatch(/add up/);
  });

  it("says what lands among the documents to check while nothing waits", () => {
    setup({ files: [file("march.pdf")] });
    expect(rowOf("Documents to check").querySelector(".row__meta")?.textContent).toBe(
      "Nothing waiting. A statement that is not stored as fact lands here, with what became of it.",
    );
  });

  it("lists a gone statement with only the actions that still apply, and asks before deleting its figures", async () => {
    const user = userEvent.setup();
    const { spy } = setup({
      files: [file("march.pdf", { missing: true })],
      readings: [{ path: "march.pdf", account_id: "a1", account_label: "Everyday", currency: "MYR" }],
      open: "bank_statement",
    });
    expect(within(rowOf("march.pdf")).getByText("File removed")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Actions for march.pdf" }));
    expect(menuItems()).toEqual(["Move document", "Set account", "Delete document"]);
    await user.click(screen.getByRole("menuitem", { name: "Delete document" }));
    expect(screen.getByRole("heading", { name: "Delete the figures from 1 document?" })).toBeInTheDocument();
    expect(screen.getByText(/^One of these has already had its file deleted/)).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Delete 1" }));
    expect(spy("onForget")).toHaveBeenCalledWith(["march.pdf"]);
    expect(spy("onTrash")).not.toHaveBeenCalled();
  });

  it("acts on the whole selection from a chosen row and on one row from another", async () => {
    const user = userEvent.setup();
    const { spy } = setup({
      files: ["a.pdf", "b.pdf", "c.pdf", "d.pdf"].map((p) => file(p, { missing: p === "c.pdf" })),
      readings: ["a.pdf", "b.pdf", "c.pdf", "d.pdf"].map((path) => ({ path, account_id: "a1" })),
      open: "bank_statement",
    });
    for (const name of ["a.pdf", "b.pdf", "c.pdf"]) await user.click(screen.getByRole("checkbox", { name: `Select ${name}` }));
    expect(screen.getByText("3 of 4 selected")).toBeInTheDocument();
    fireEvent.contextMenu(rowOf("a.pdf"));
    expect(screen.getByRole("menuitem", { name: "Show file in folder (one at a time)" })).toHaveAttribute("aria-disabled", "true");
    await user.click(screen.getByRole("menuitem", { name: "Delete 3 documents" }));
    expect(spy("onTrash")).toHaveBeenCalledWith(["a.pdf", "b.pdf", "c.pdf"]);

    fireEvent.contextMenu(rowOf("c.pdf"));
    await user.click(screen.getByRole("menuitem", { name: "Delete 3 documents" }));
    expect(screen.getByRole("heading", { name: "Delete 3 documents?" })).toBeInTheDocument();
    expect(screen.getByText(/^2 of them will stay in the Trash folder/)).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Cancel" }));

    fireEvent.contextMenu(rowOf("d.pdf"));
    expect(screen.getByText("1 of 4 selected")).toBeInTheDocument();
    await user.click(screen.getByRole("menuitem", { name: "Show file in folder" }));
  });

  it("carries currency codes on closing balances only when currencies are mixed", () => {
    setup({
      files: [file("a.pdf"), file("b.pdf"), file("c.pdf")],
      readings: [
        { path: "a.pdf", currency: "MYR", closing_balance: "1234.50" },
        { path: "b.pdf", currency: "MYR", closing_balance: "10.00" },
        { path: "c.pdf", currency: "SGD", closing_balance: "3.00" },
      ],
      open: "bank_statement",
    });
    expect(screen.getByText("1,234.50 MYR")).toBeInTheDocument();
    expect(screen.getByText("3.00 SGD")).toBeInTheDocument();
  });

  it("shows the queue's progress in place of the read button, and offers no read while it runs", async () => {
    const user = userEvent.setup();
    setup({ files: [file("a.pdf")], readings: [{ path: "a.pdf", verified: false }], open: "bank_statement", running: 3 });
    expect(screen.getByRole("button", { name: "Reading… 3 left" })).toBeDisabled();
    await user.click(screen.getByRole("button", { name: "Actions for a.pdf" }));
    expect(menuItems()).not.toContain("Reread document");
  });

  it("reads the outstanding statements from the header", async () => {
    const user = userEvent.setup();
    const { spy } = setup({
      files: [file("a.pdf"), file("b.pdf"), file("c.pdf", { missing: true })],
      readings: [{ path: "a.pdf", verified: false }, { path: "b.pdf" }, { path: "c.pdf", verified: false }],
      open: "bank_statement",
    });
    await user.click(screen.getByRole("button", { name: "Read 1 document" }));
    expect(spy("onRead")).toHaveBeenCalledWith(["a.pdf"]);
  });

  it("moves an unsorted file into Bank statements and closes; asks for the account of files that already are", async () => {
    const user = userEvent.setup();
    const { spy } = setup({
      files: [file("loose.pdf"), file("march.pdf")],
      readings: [{ path: "march.pdf" }],
      open: "unknown",
    });
    await user.click(screen.getByRole("button", { name: "Actions for loose.pdf" }));
    await user.click(screen.getByRole("menuitem", { name: "Move document" }));
    expect(screen.getByRole("heading", { name: "What kind of document is this?" })).toBeInTheDocument();
    await user.click(rowOf("Bank statements"));
    expect(spy("onMoveTo")).toHaveBeenCalledWith(["loose.pdf"], "bank_statement");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    await user.click(screen.getByRole("button", { name: "All folders" }));
    await user.click(rowOf("Bank statements"));
    await user.click(screen.getByRole("button", { name: "Actions for march.pdf" }));
    await user.click(screen.getByRole("menuitem", { name: "Move document" }));
    await user.click(within(screen.getByRole("dialog")).getByText("Bank statements"));
    expect(screen.getByRole("heading", { name: "Which account?" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Done" })).toBeInTheDocument();
  });

  it("files a statement under an account and says so with a link to that account", async () => {
    const user = userEvent.setup();
    const { core, spy } = setup({
      files: [file("march.pdf")],
      readings: [{ path: "march.pdf" }],
      open: "bank_statement",
    });
    expect(await screen.findByText("1 statement belongs to no account yet, so nothing can tell what currency it is in.")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Actions for march.pdf" }));
    await user.click(screen.getByRole("menuitem", { name: "Set account" }));
    expect(screen.getByRole("heading", { name: "Which account does this belong to?" })).toBeInTheDocument();
    expect(rowOf("No account")).toHaveAttribute("aria-current", "true");
    await user.click(rowOf("Everyday"));
    await waitFor(() => expect(screen.getByTestId("toast")).toHaveTextContent("Moved 1 statement to Everyday."));
    expect(core.calls.find((c) => c.cmd === "documents_set_account")?.args).toEqual({ relative: "march.pdf", accountId: "a1" });
    expect(spy("onRefresh")).toHaveBeenCalled();
    await user.click(within(screen.getByTestId("toast")).getByRole("button", { name: "Everyday" }));
    expect(screen.getByRole("button", { name: "Everyday · MYR" })).toHaveClass("button--primary");
  });

  it("stops filing at the first refusal and shows no toast", async () => {
    const user = userEvent.setup();
    const { spy } = setup({
      files: [file("a.pdf"), file("b.pdf")],
      readings: [{ path: "a.pdf" }, { path: "b.pdf" }],
      open: "bank_statement",
      answers: {
        documents_set_account: ({ relative }) => {
          if (relative === "a.pdf") throw "That statement is no longer in the library.";
          return null;
        },
      },
    });
    await user.click(await screen.findByRole("button", { name: "Select all" }));
    fireEvent.contextMenu(rowOf("a.pdf"));
    await user.click(screen.getByRole("menuitem", { name: "Set account" }));
    expect(screen.getByRole("heading", { name: "Which account do these 2 belong to?" })).toBeInTheDocument();
    await user.click(rowOf("Everyday"));
    await waitFor(() => expect(spy("onError")).toHaveBeenCalledWith("That statement is no longer in the library."));
    expect(screen.getByTestId("toast")).toBeEmptyDOMElement();
  });

  it("sets up a first account from the notice, taking the number read off the statement, and filters by it", async () => {
    const user = userEvent.setup();
    let accounts: AccountRow[] = [];
    const { core } = setup({
      files: [file("march.pdf")],
      readings: [{ path: "march.pdf" }],
      open: "bank_statement",
      accounts: [],
      answers: {
        accounts_list: () => accounts,
        documents_account_suggestion: () => ({ account_number: "1234-5678-9012" }),
        accounts_create: (args) => {
          accounts = [{ ...EVERYDAY, id: "a9", label: String(args.label) }];
          return accounts[0];
        },
      },
    });
    await user.click(await screen.findByRole("button", { name: "Set up an account" }));
    expect(await screen.findByLabelText(/^Account number/)).toHaveValue("1234-5678-9012");
    const save = screen.getByRole("button", { name: "Add account" });
    await user.type(screen.getByLabelText(/^Name/), " Joint ");
    await user.type(screen.getByLabelText(/^Currency/), "usd €");
    expect(screen.getByLabelText(/^Currency/)).toHaveValue("USD");
    await user.click(save);
    await waitFor(() => expect(screen.getByRole("button", { name: "Joint · MYR" })).toHaveClass("button--primary"));
    expect(core.calls.find((c) => c.cmd === "accounts_create")?.args).toEqual({
      label: " Joint ",
      bank: null,
      accountNumber: "1234-5678-9012",
      currency: "USD",
    });
    expect(screen.getByRole("button", { name: "Edit" })).toBeInTheDocument();
  });

  // A statement the reader could not read may print another document's
  // number: the number comes only from a statement whose figures were kept,
  // and the form says which one.
  it("suggests the number of a statement whose figures were kept, and names it", async () => {
    const user = userEvent.setup();
    const { core } = setup({
      files: [file("held.pdf"), file("discarded.pdf"), file("2024/march.pdf")],
      readings: [
        { path: "held.pdf", verified: false, reading: "not_understood" },
        { path: "discarded.pdf", verified: false, review: "discarded" },
        { path: "2024/march.pdf" },
      ],
      open: "bank_statement",
      accounts: [],
      answers: { documents_account_suggestion: () => ({ account_number: "1234-5678-9012" }) },
    });
    await user.click(await screen.findByRole("button", { name: "Set up an account" }));
    const number = await screen.findByLabelText(/^Account number/);
    await waitFor(() => expect(number).toHaveValue("1234-5678-9012"));
    expect(core.calls.filter((c) => c.cmd === "documents_account_suggestion").map((c) => c.args)).toEqual([
      { relative: "2024/march.pdf" },
    ]);
    expect(screen.getByText("Read off march.pdf. Correct it if it is wrong.")).toHaveAttribute("title", "2024/march.pdf");
    // Once the person types their own, the form no longer says where it came from.
    await user.type(number, "3");
    expect(screen.getByText("Read off your statement where we could. Correct it if it is wrong.")).toBeInTheDocument();
  });

  it("suggests no number when no statement's figures were kept", async () => {
    const user = userEvent.setup();
    const { core } = setup({
      files: [file("held.pdf"), file("scan.pdf")],
      readings: [
        { path: "held.pdf", verified: false, reading: "figures_disagree" },
        { path: "scan.pdf", verified: false, reading: "scan" },
      ],
      open: "bank_statement",
      accounts: [],
      answers: { documents_account_suggestion: () => ({ account_number: "1234-5678-9012" }) },
    });
    await user.click(await screen.findByRole("button", { name: "Set up an account" }));
    expect(await screen.findByLabelText(/^Account number/)).toHaveValue("");
    expect(core.calls.some((c) => c.cmd === "documents_account_suggestion")).toBe(false);
    expect(screen.getByText("Read off your statement where we could. Correct it if it is wrong.")).toBeInTheDocument();
  });

  it("files the chosen statements into an account made from Set account, and says so", async () => {
    const user = userEvent.setup();
    let accounts: AccountRow[] = [EVERYDAY];
    const { core } = setup({
      files: [file("a.pdf"), file("b.pdf"), file("c.pdf")],
      readings: [{ path: "a.pdf" }, { path: "b.pdf" }, { path: "c.pdf" }],
      open: "bank_statement",
      answers: {
        accounts_list: () => accounts,
        documents_account_suggestion: () => ({ account_number: null }),
        accounts_create: (args) => {
          const made = { ...EVERYDAY, id: "a9", label: String(args.label), currency: String(args.currency) };
          accounts = [...accounts, made];
          return made;
        },
      },
    });
    for (const name of ["a.pdf", "c.pdf"]) await user.click(await screen.findByRole("checkbox", { name: `Select ${name}` }));
    fireEvent.contextMenu(rowOf("a.pdf"));
    await user.click(screen.getByRole("menuitem", { name: "Set account" }));
    await user.click(rowOf("New account"));
    await user.type(screen.getByLabelText(/^Name/), "Joint");
    await user.type(screen.getByLabelText(/^Currency/), "sgd");
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Add account" }));
    await waitFor(() => expect(screen.getByTestId("toast")).toHaveTextContent("Moved 2 statements to Joint."));
    expect(core.calls.filter((c) => c.cmd === "documents_set_account").map((c) => c.args)).toEqual([
      { relative: "a.pdf", accountId: "a9" },
      { relative: "c.pdf", accountId: "a9" },
    ]);
    expect(screen.getByRole("button", { name: "Joint · SGD" })).toHaveClass("button--primary");
    expect(screen.queryByText(/selected$/)).toBeNull();
  });

  it("files the statements of the kind dialog's account step into a new account too", async () => {
    const user = userEvent.setup();
    const { core } = setup({
      files: [file("a.pdf")],
      readings: [{ path: "a.pdf", doc_type: "bank_statement" }],
      open: "bank_statement",
      answers: {
        documents_account_suggestion: () => ({ account_number: null }),
        accounts_create: (args) => ({ ...EVERYDAY, id: "a9", label: String(args.label) }),
      },
    });
    await user.click(await screen.findByRole("button", { name: "Actions for a.pdf" }));
    await user.click(screen.getByRole("menuitem", { name: "Move document" }));
    await user.click(rowOf("Bank statements"));
    await user.click(rowOf("New account"));
    await user.type(screen.getByLabelText(/^Name/), "Joint");
    await user.type(screen.getByLabelText(/^Currency/), "MYR");
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Add account" }));
    await waitFor(() => expect(screen.getByTestId("toast")).toHaveTextContent("Moved 1 statement to Joint."));
    expect(core.calls.find((c) => c.cmd === "documents_set_account")?.args).toEqual({ relative: "a.pdf", accountId: "a9" });
  });

  it("says what an account filter with nothing under it means, not what an empty folder does", async () => {
    const user = userEvent.setup();
    const savings = { ...EVERYDAY, id: "a2", label: "Savings" };
    setup({
      files: [file("a.pdf")],
      readings: [{ path: "a.pdf", account_id: "a1" }],
      open: "bank_statement",
      accounts: [EVERYDAY, savings],
    });
    await user.click(await screen.findByRole("button", { name: "Savings · MYR" }));
    expect(screen.getByText("No statements in Savings yet")).toBeInTheDocument();
    expect(screen.queryByText(/Move something here from Unsorted/)).toBeNull();
    await user.click(within(screen.getByText("No statements in Savings yet").closest(".empty") as HTMLElement).getByRole("button", { name: "All accounts" }));
    expect(screen.getByText("a.pdf")).toBeInTheDocument();
  });

  it("searches every folder by path and says when nothing matches", async () => {
    const user = userEvent.setup();
    setup({ files: [file("march.pdf"), file("plan.md")], readings: [{ path: "march.pdf" }], open: "bank_statement" });
    const search = screen.getByPlaceholderText("Search your documents…");
    await user.type(search, "plan");
    expect(screen.getByText('1 matching "plan"')).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Documents", level: 1 })).toBeInTheDocument();
    expect(within(rowOf("plan.md")).getByText("Notes")).toBeInTheDocument();
    await user.clear(search);
    await user.type(search, "zebra");
    expect(screen.getByText("No matches")).toBeInTheDocument();
    expect(screen.getByText('Nothing in your library matches "zebra".')).toBeInTheDocument();
  });

  it("opens notes in the note editor and anything else on the document page", async () => {
    const user = userEvent.setup();
    const { spy } = setup({ files: [file("plan.md"), file("x.pdf")], open: "note" });
    await user.click(rowOf("plan.md"));
    expect(spy("onOpenNote")).toHaveBeenCalledWith("plan.md");
    await user.type(screen.getByPlaceholderText("Search your documents…"), "x.pdf");
    await user.click(rowOf("x.pdf"));
    expect(spy("onOpenDocument")).toHaveBeenCalledWith("x.pdf");
    expect(spy("onOpenNote")).toHaveBeenCalledTimes(1);
  });
});

describe("a long list", () => {
  const names = Array.from({ length: 300 }, (_, i) => `statement-${String(i + 1).padStart(3, "0")}.pdf`);
  const long = () =>
    setup({ files: names.map((n) => file(n)), readings: names.map((path) => ({ path, account_id: "a1" })), open: "bank_statement" });
  const drawn = () => [...document.querySelectorAll(".rows--documents > .row .row__title")].map((t) => t.textContent);
  const gaps = () => [...document.querySelectorAll<HTMLElement>(".rows--documents > .rows__gap")].map((g) => parseFloat(g.style.height));
  const ROW_PX = 46;

  it("has only the rows in view in the page, and the rest stand in blocks of their height; selection and search cover every row", async () => {
    const user = userEvent.setup();
    long();
    await screen.findByText("Everyday · MYR");
    const rows = drawn();
    expect(rows.length).toBeGreaterThan(10);
    expect(rows.length).toBeLessThan(60);
    expect(rows).toEqual(names.slice(0, rows.length));
    expect(gaps()).toEqual([0, (300 - rows.length) * ROW_PX]);

    await user.click(screen.getByRole("button", { name: "Select all" }));
    expect(screen.getByText("300 of 300 selected")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Clear selection" }));

    // A short list of matches is drawn whole, with no blocks.
    await user.type(screen.getByPlaceholderText("Search your documents…"), "statement-00");
    expect(screen.getByText('9 matching "statement-00"')).toBeInTheDocument();
    expect(drawn()).toEqual(names.slice(0, 9));
    expect(gaps()).toEqual([]);
  });

  it("draws the rows scrolled into view", async () => {
    long();
    await screen.findByText("Everyday · MYR");
    // Scrolled by 100 rows: the list's top stands 100 rows above the view.
    const box = vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      const top = this === document.querySelector(".rows__gap") ? -100 * ROW_PX : 0;
      const height = this.classList.contains("row") ? ROW_PX : 0;
      return { top, height, bottom: top + height, left: 0, right: 0, width: 0, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
    });
    try {
      fireEvent.scroll(window);
      await waitFor(() => expect(drawn()[0]).toBe(names[90]));
      const rows = drawn();
      expect(rows).toEqual(names.slice(90, 90 + rows.length));
      expect(90 + rows.length).toBeGreaterThan(100 + window.innerHeight / ROW_PX);
      expect(gaps()).toEqual([90 * ROW_PX, (300 - 90 - rows.length) * ROW_PX]);
    } finally {
      box.mockRestore();
    }
  });
});
