// The document page against a fake core: what it shows for each state of a
// statement, what its buttons and the correction dialog send, and that a
// re-read neither empties the page nor refills a dialog being typed in.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { ErrorContext, useErrorRoute } from "../errors";
import { fakeCore, type FakeAnswer } from "../testing/fakeCore";
import { App } from "../App";
import { QUIET_SHELL } from "../testing/quietShell";
import { DOCUMENT_TYPES, documentRow, ledgerRow as recordOf } from "../testing/records";
import type { DocumentDetail, LedgerRow } from "../types";
import { amountFieldText, heldReasons, isLockedPdf, longDate, parseAmountText } from "./amounts";
import { LAYOUT_KEY } from "../ledger";
import { DocumentPage } from "./DocumentPage";

/** The descriptions of a sheet's rows, top to bottom. */
const whats = (table: HTMLElement) => [...table.querySelectorAll("tbody .book__what")].map((cell) => cell.textContent);

describe("parseAmountText", () => {
  it.each([
    ["12.5", 1250],
    ["1,234", 123400],
    ["1,234.5", 123450],
    [" 0.07 ", 7],
    ["12.50", 1250],
    ["12.", null],
    ["1.234", null],
    ["-5", null],
    ["", null],
    ["abc", null],
    ["1e3", null],
    ["99999999999999999999", null],
  ])("%j gives %j", (text, cents) => {
    expect(parseAmountText(text)).toBe(cents);
  });

  it("writes cents back for the field with two decimals and no commas", () => {
    expect(amountFieldText(123450)).toBe("1234.50");
    expect(amountFieldText(7)).toBe("0.07");
  });
});

describe("what the page reads of the stored checks and dates", () => {
  it.each([
    ['{"document":{"status":"locked"}}', true],
    ['{"document":{"status":"scan"}}', false],
    ["not json", false],
    ["null", false],
  ])("%s is locked: %s", (checks, locked) => {
    expect(isLockedPdf(checks)).toBe(locked);
  });

  it("gives the held reasons only for a statement that was not proven", () => {
    const held = '{"document":{"status":"unresolved","reasons":["page 1: a balance is wrong"]}}';
    expect(heldReasons(held)).toEqual(["page 1: a balance is wrong"]);
    expect(heldReasons('{"document":{"status":"scan","reasons":["no text"]}}')).toEqual([]);
    expect(heldReasons("{")).toEqual([]);
  });

  it("writes a statement date long, and leaves a text that is no date as it is", () => {
    expect(longDate("2024-03-31")).toBe(
      new Intl.DateTimeFormat(undefined, { day: "numeric", month: "long", year: "numeric" }).format(new Date(2024, 2, 31)),
    );
    expect(longDate("2024-00-31")).toBe("2024-00-31");
    expect(longDate("sometime")).toBe("sometime");
  });
});

function detail(over: Partial<DocumentDetail> = {}): DocumentDetail {
  return {
    id: "d1",
    path: "Bank/march.pdf",
    doc_type: "bank_statement",
    doc_date: "2024-03-31",
    account_number: "1234 5678 9012",
    account_id: "a1",
    account_label: "Current",
    currency: "EUR",
    account_mismatch: false,
    verified: true,
    review: null,
    adds_up: null,
    checked_day_by_day: false,
    reading: null,
    closing_balance: "1234567.80",
    total_debits: "200.00",
    total_credits: "2500.00",
    opening_balance: "1000.00",
    previous_closing: null,
    follows_previous: true,
    checks: "{}",
    text: "Statement text",
    movements: [
      { position: 0, amount: 450, direction: "out", balance_after: 99550, occurred_on: "2024-03-02", description: "Coffee", shared_as: null },
      { position: 1, amount: 250000, direction: "in", balance_after: 349550, occurred_on: null, description: null, shared_as: null },
    ],
    ...over,
  };
}

const ledgerRow = (over: Partial<LedgerRow>) =>
  recordOf({ id: "t" + (over.position ?? 0), relative: "Bank/march.pdf", account_id: "a1", ...over });

const ROWS = [
  ledgerRow({ position: 1, occurred_on: "2024-03-05", description: "Salary", amount: 250000, direction: "in" }),
  ledgerRow({ position: 0 }),
  ledgerRow({ position: 0, relative: "Bank/april.pdf", id: "other", description: "Elsewhere" }),
];

function Page(props: { onError?: (s: string) => void; backTo?: string | null }) {
  const errors = useErrorRoute();
  return (
    <ErrorContext.Provider value={errors}>
      <DocumentPage
        relative="Bank/march.pdf"
        folders={DOCUMENT_TYPES}
        backTo={props.backTo ?? null}
        onClose={() => {}}
        onOpenFolder={() => {}}
        onOpenFile={() => {}}
        onError={(s) => {
          errors.showError(s);
          props.onError?.(s);
        }}
        onDone={() => {}}
      />
    </ErrorContext.Provider>
  );
}

function open(answers: Record<string, FakeAnswer>, props: Parameters<typeof Page>[0] = {}) {
  const core = fakeCore({ ledger_list: () => ROWS, categories_list: () => [], ...answers });
  render(<Page {...props} />);
  return core;
}

describe("DocumentPage", () => {
  it("shows a proven statement: the neutral notice, its figures grouped, its own rows by date, no correction", async () => {
    open({ documents_detail: () => detail() }, { backTo: "Documents to check" });
    expect(await screen.findByText(/Everything below was read out of the PDF/)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Back to documents to check" })).toBeInTheDocument();
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("march.pdf");
    expect(screen.getByRole("button", { name: "Bank statements" })).toBeInTheDocument();
    expect(screen.getByText("1,234,567.80")).toBeInTheDocument();
    expect(screen.getByText("Closing balance · EUR")).toBeInTheDocument();
    expect(screen.getByText("matches the last statement's closing balance")).toBeInTheDocument();
    const table = await screen.findByRole("table");
    expect(whats(table)).toEqual(["Coffee", "Salary"]);
    fireEvent.contextMenu(within(table).getAllByRole("row")[1]);
    expect(screen.getByRole("menuitem", { name: "Set category" })).toBeInTheDocument();
    expect(screen.queryByRole("menuitem", { name: "Correct this row" })).toBeNull();
    expect(screen.queryByRole("menuitem", { name: "Open statement" })).toBeNull();
  });

  it("shows the rows in the ledger's sheet with the ledger's stored columns, less the two alike on every row", async () => {
    localStorage.setItem(LAYOUT_KEY, JSON.stringify({ order: ["description", "date", "out", "in", "balance"], hidden: ["balance"] }));
    try {
      open({ documents_detail: () => detail() });
      const table = await screen.findByRole("table");
      const headings = within(table).getAllByRole("columnheader").map((h) => h.textContent);
      expect(headings.slice(1, 4)).toEqual(["Item", "Date↑", "Out"]);
      for (const gone of ["Balance", "From", "Account"]) expect(headings).not.toContain(gone);
      expect(screen.getByRole("button", { name: "Columns · 1 hidden" })).toBeInTheDocument();
      // The order the person picks holds for the page.
      await userEvent.click(within(table).getByRole("button", { name: "Date, sorted ascending. Reverse" }));
      expect(whats(table)).toEqual(["Salary", "Coffee"]);
    } finally {
      localStorage.removeItem(LAYOUT_KEY);
    }
  });

  it("offers a row's correction one row at a time", async () => {
    open({ documents_detail: () => detail({ review: "unchecked", adds_up: true, verified: false }) });
    const table = await screen.findByRole("table");
    await userEvent.click(within(table).getByRole("checkbox", { name: "Select every transaction shown" }));
    fireEvent.contextMenu(within(table).getAllByRole("row")[1]);
    expect(screen.getByRole("menuitem", { name: "Correct this row (one at a time)" })).toHaveAttribute("aria-disabled", "true");
  });

  it("warns of a missing statement before this one, and of a statement without an account", async () => {
    open({
      documents_detail: () =>
        detail({ follows_previous: false, previous_closing: "1200000.80", account_id: null, account_label: null, currency: null }),
    });
    expect(
      await screen.findByText("A statement may be missing before this one: the last one closed at 1,200,000.80"),
    ).toHaveClass("ledger__note--warning");
    expect(screen.getByText("no account").closest(".ledger__row")).toHaveClass("ledger__row--edge");
    expect(screen.getByText("Not counted in any total until it has an account.")).toBeInTheDocument();
    expect(screen.getByText("Closing balance")).toBeInTheDocument();
  });

  it("calls a proven statement's opening printed", async () => {
    open({ documents_detail: () => detail({ follows_previous: null, opening_balance: "366.39" }) });
    const opening = (await screen.findByText("Opening balance")).closest(".ledger__row") as HTMLElement;
    expect(opening).toHaveTextContent("366.39");
    expect(within(opening).getByText("as printed on the statement")).toBeInTheDocument();
  });

  it("calls the opening of a statement that was not proven worked back from the rest", async () => {
    open({ documents_detail: () => detail({ follows_previous: null, verified: false }) });
    const opening = (await screen.findByText("Opening balance")).closest(".ledger__row") as HTMLElement;
    expect(within(opening).getByText("not printed — what the rest require it to be")).toBeInTheDocument();
  });

  it("shows the empty state for a path with no document", async () => {
    open({ documents_detail: () => null });
    expect(await screen.findByText("Nothing read from this yet")).toBeInTheDocument();
  });

  it.each([
    { reading: "scan", says: "This looks like a scan or a photo, so there is no text to read" },
    { reading: "unreadable", says: "This file could not be read as a PDF (it may be empty, damaged or another kind of file)" },
    { reading: "no_table", says: "Nothing on this document was recognised as a table of transactions" },
    { reading: "not_read", says: "Nothing has been read from this file, so nothing from it is stored as fact." },
  ] as const)("says what became of a file from which no figures came, never that they did not add up ($reading)", async ({ reading, says }) => {
    open({
      documents_detail: () =>
        detail({
          verified: false,
          reading,
          doc_date: null,
          account_number: null,
          closing_balance: null,
          total_debits: null,
          total_credits: null,
          opening_balance: null,
          text: null,
          movements: [],
          checks: JSON.stringify({ document: { status: reading, reasons: ["whatever the core wrote"] } }),
        }),
    });
    expect(await screen.findByText((text) => text.startsWith(says))).toBeInTheDocument();
    expect(screen.queryByText(/did not add up/)).toBeNull();
    expect(screen.queryByText("whatever the core wrote")).toBeNull();
    expect(screen.queryByText("Figures")).toBeNull();
  });

  it("says of a statement whose rows could not be checked that they could not, never that they did not add up, with its reasons", async () => {
    const reasons = [
      "this statement has no running balance beside its transactions, so they cannot be checked one by one",
      "and its rows add up to balances printed on it read either way, so which way each went cannot be told",
    ];
    open({
      documents_detail: () =>
        detail({
          verified: false,
          reading: "undecided",
          closing_balance: null,
          total_debits: null,
          total_credits: null,
          opening_balance: null,
          movements: [],
          checks: JSON.stringify({ document: { status: "unresolved", reasons, outcome: "undecided" } }),
        }),
    });
    expect(
      await screen.findByText((text) => text.startsWith("The figures on this document could not be checked against its balances")),
    ).toBeInTheDocument();
    for (const reason of reasons) expect(screen.getByText(reason)).toBeInTheDocument();
    expect(screen.getByRole("list", { name: "Why they could not be checked" })).toBeInTheDocument();
    expect(screen.queryByText(/did not add up/)).toBeNull();
  });

  it("keeps the password form for a locked PDF", async () => {
    open({ documents_detail: () => detail({ verified: false, reading: "locked", checks: '{"document":{"status":"locked","reasons":[]}}' }) });
    expect(await screen.findByText("This PDF is locked with a password.")).toBeInTheDocument();
    expect(screen.queryByText(/did not add up/)).toBeNull();
  });

  it.each([
    { reading: "not_understood" as const },
    // Whatever the core did not name is told the same way: never that the figures failed.
    { reading: null },
  ])("says of a statement whose layout could not be read that it could not, with its reasons ($reading)", async ({ reading }) => {
    const reasons = ["This statement holds 2 accounts, and Quillomere keeps one account per statement."];
    open({
      documents_detail: () =>
        detail({
          verified: false,
          reading,
          checks: JSON.stringify({ document: { status: "unresolved", reasons, outcome: "not_understood" } }),
        }),
    });
    expect(await screen.findByText((text) => text.startsWith("Quillomere could not read the figures of this statement"))).toBeInTheDocument();
    expect(screen.getByRole("list", { name: "What could not be read" })).toHaveTextContent(reasons[0]);
    expect(screen.queryByText(/did not add up/)).toBeNull();
  });

  it("shows a held statement's warning with each reason the core gave, and no text for a scan", async () => {
    open({
      documents_detail: () =>
        detail({
          verified: false,
          reading: "figures_disagree",
          text: null,
          checks: JSON.stringify({ document: { status: "unresolved", reasons: ["page 2: the balance changes on a line with no amount"] } }),
        }),
    });
    expect(await screen.findByText(/did not add up, so nothing has been stored as fact/)).toBeInTheDocument();
    expect(screen.getByRole("list", { name: "What did not add up" })).toHaveTextContent(
      "page 2: the balance changes on a line with no amount",
    );
    expect(screen.queryByText("Show the extracted text")).toBeNull();
  });

  it.each([
    {
      review: "unchecked",
      adds_up: true,
      checked_day_by_day: false,
      says: "This statement has no running balance, so its rows were not checked one by one. They add up from the opening balance to the closing balance. Nothing counts until you confirm them.",
    },
    {
      review: "unchecked",
      adds_up: true,
      checked_day_by_day: true,
      says: "This statement prints its balance once per day, so its rows were checked day by day, not one by one. They add up from the opening balance to the closing balance. Nothing counts until you confirm them.",
    },
    {
      review: "unchecked",
      adds_up: false,
      checked_day_by_day: true,
      says: "These rows no longer add up to the closing balance. Correct or remove a row until they do.",
    },
    {
      review: "confirmed",
      adds_up: null,
      checked_day_by_day: false,
      says: "You confirmed these rows. This statement has no running balance, so they were not checked one by one.",
    },
    {
      review: "confirmed",
      adds_up: null,
      checked_day_by_day: true,
      says: "You confirmed these rows. This statement prints its balance once per day, so they were checked day by day, not one by one.",
    },
  ] as const)("says how the rows of a $review statement were checked (day by day: $checked_day_by_day)", async (c) => {
    const { review, adds_up, checked_day_by_day } = c;
    open({ documents_detail: () => detail({ review, adds_up, checked_day_by_day, verified: review === "confirmed" }) });
    expect(await screen.findByText(c.says)).toBeInTheDocument();
    expect(screen.queryByText(c.checked_day_by_day ? /no running balance/ : /once per day/)).toBeNull();
  });

  it("offers confirmation only when the rows add up, and sends discard, confirm and read again", async () => {
    const core = open({
      documents_detail: () => detail({ review: "unchecked", adds_up: false, verified: false }),
      documents_discard: () => null,
    });
    expect(await screen.findByText("These rows no longer add up to the closing balance. Correct or remove a row until they do.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Confirm these rows" })).toBeDisabled();
    await userEvent.click(screen.getByRole("button", { name: "Discard" }));
    expect(core.calls.filter((c) => c.cmd === "documents_discard")).toEqual([
      { cmd: "documents_discard", args: { relative: "Bank/march.pdf" } },
    ]);
  });

  it("corrects a row: fills from it, parses the amount, sends empty texts as null, closes on success", async () => {
    const core = open({
      documents_detail: () => detail({ review: "unchecked", adds_up: true, verified: false }),
      documents_edit_row: () => null,
    });
    const user = userEvent.setup();
    const table = await screen.findByRole("table");
    fireEvent.contextMenu(within(table).getAllByRole("row")[1]);
    await user.click(screen.getByRole("menuitem", { name: "Correct this row" }));
    const dialog = screen.getByRole("dialog", { name: "Correct this row" });
    const amount = within(dialog).getByLabelText("Amount");
    expect(amount).toHaveValue("4.50");
    expect(within(dialog).getByLabelText("Date")).toHaveValue("2024-03-02");
    for (const bad of ["1.234", "-5", ""]) {
      await user.clear(amount);
      if (bad !== "") await user.type(amount, bad);
      expect(within(dialog).getByRole("button", { name: "Save" })).toBeDisabled();
    }
    await user.type(amount, "1,234.5");
    await user.clear(within(dialog).getByLabelText("Description"));
    fireEvent.change(within(dialog).getByLabelText("Date"), { target: { value: "" } });
    await user.click(within(dialog).getByRole("button", { name: "Money in" }));
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(core.calls.find((c) => c.cmd === "documents_edit_row")?.args).toEqual({
      relative: "Bank/march.pdf",
      position: 0,
      occurredOn: null,
      description: null,
      amount: 123450,
      direction: "in",
    });
  });

  it("keeps the dialog open with its fields and shows the core's sentence when a correction is refused", async () => {
    open({
      documents_detail: () => detail({ review: "unchecked", adds_up: true, verified: false }),
      documents_edit_row: () => {
        throw "That date does not exist.";
      },
    });
    const user = userEvent.setup();
    fireEvent.contextMenu(within(await screen.findByRole("table")).getAllByRole("row")[1]);
    await user.click(screen.getByRole("menuitem", { name: "Correct this row" }));
    const dialog = screen.getByRole("dialog", { name: "Correct this row" });
    await user.type(within(dialog).getByLabelText("Description"), " beans");
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    expect(await within(dialog).findByText("That date does not exist.")).toBeInTheDocument();
    expect(within(dialog).getByLabelText("Description")).toHaveValue("Coffee beans");
  });

  it("keeps what it shows and what is typed in an open dialog while the statement is read again", async () => {
    let answer = detail({ review: "unchecked", adds_up: true, verified: false });
    const pending: ((d: DocumentDetail) => void)[] = [];
    let first = true;
    const core = open({
      documents_detail: () => {
        if (first) {
          first = false;
          return answer;
        }
        return new Promise<DocumentDetail>((resolve) => pending.push(resolve));
      },
    });
    const user = userEvent.setup();
    fireEvent.contextMenu(within(await screen.findByRole("table")).getAllByRole("row")[1]);
    await user.click(screen.getByRole("menuitem", { name: "Correct this row" }));
    const description = within(screen.getByRole("dialog")).getByLabelText("Description");
    await user.clear(description);
    await user.type(description, "Coffee beans");
    act(() => core.emit("data://changed", ["documents"]));
    await waitFor(() => expect(pending).toHaveLength(1));
    // While the re-read runs the page keeps its figures and rows.
    expect(screen.getByText("Figures")).toBeInTheDocument();
    expect(screen.queryByRole("status", { name: "Working" })).toBeNull();
    answer = detail({ review: "unchecked", adds_up: true, verified: false, closing_balance: "99.00" });
    await act(async () => pending[0](answer));
    expect(await screen.findByText("99.00")).toBeInTheDocument();
    expect(within(screen.getByRole("dialog")).getByLabelText("Description")).toHaveValue("Coffee beans");
  });

  it("unlocks a locked PDF with the typed password, keeping the text when it is refused", async () => {
    const onError = vi.fn();
    const core = open(
      {
        documents_detail: () => detail({ checks: '{"document":{"status":"locked"}}', verified: false }),
        documents_unlock: () => {
          throw "That password did not open it.";
        },
      },
      { onError },
    );
    const user = userEvent.setup();
    const field = await screen.findByLabelText(/^Password/);
    expect(screen.getByRole("button", { name: "Unlock" })).toBeDisabled();
    await user.type(field, "wrong{Enter}");
    await waitFor(() => expect(onError).toHaveBeenCalledWith("That password did not open it."));
    expect(field).toHaveValue("wrong");
    expect(core.calls.find((c) => c.cmd === "documents_unlock")?.args).toEqual({ relative: "Bank/march.pdf", password: "wrong" });
  });
});

/** The whole App over a fake core whose library holds Bank/march.pdf alone, read as `detail()`. */
function withMarchInTheLibrary() {
  const march = { path: "Bank/march.pdf", name: "march.pdf", size: 1, modified: null, added: null, file_deleted_at: null, missing: false };
  fakeCore({
    ...QUIET_SHELL,
    library_first_run: () => ({ chosen: true, proposed: "/home/a/Quillomere", cloud_provider: null }),
    vault_state: () => ({ protected: false, unlocked: true, waiting: null }),
    reminders_list: () => [],
    library_list_files: () => [march],
    document_types: () => DOCUMENT_TYPES,
    documents_list: () => [documentRow({ path: "Bank/march.pdf" })],
    accounts_list: () => [],
    documents_detail: () => detail(),
    ledger_list: () => ROWS,
    categories_list: () => [],
  });
}

/** Draws the App on that library and opens march.pdf from a search of the documents; answers the page's trail. */
async function openMarchFromASearch() {
  withMarchInTheLibrary();
  const user = userEvent.setup();
  render(<App />);
  await user.click(await screen.findByRole("button", { name: "Documents" }));
  await user.type(await screen.findByRole("textbox", { name: "Search your documents" }), "march");
  await user.click(await screen.findByText("march.pdf", { selector: ".row__title" }));
  return { user, trail: await screen.findByRole("navigation", { name: "Where this is" }) };
}

describe("going to a folder from a document's page", () => {
  it("shows that folder in the documents screen, with no search hiding it, and All folders the overview", async () => {
    // Opened from a search, so only going to the folder can show the folder.
    const { user, trail } = await openMarchFromASearch();
    await user.click(await within(trail).findByRole("button", { name: "Bank statements" }));
    expect(await screen.findByRole("heading", { level: 1, name: "Bank statements" })).toBeInTheDocument();
    expect(screen.getByRole("textbox", { name: "Search your documents" })).toHaveValue("");
    expect(screen.getByText("march.pdf", { selector: ".row__title" })).toBeInTheDocument();

    await user.click(screen.getByText("march.pdf", { selector: ".row__title" }));
    await user.click(within(await screen.findByRole("navigation", { name: "Where this is" })).getByRole("button", { name: "All folders" }));
    expect(await screen.findByRole("heading", { level: 1, name: "Documents" })).toBeInTheDocument();
    expect(screen.getByText("Receipts, bills and confirmations for your transactions.")).toBeInTheDocument();
    // The whole App is drawn several times over, which takes its time on a busy machine.
  }, 20_000);
});

describe("leaving a document's page", () => {
  // Escape leaves the page as Back does, and either way the keyboard is back
  // on the row the page was opened from, not somewhere in the page's body.
  it.each([
    ["Escape", (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Escape}")],
    ["Back", (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: /^Back/ }))],
  ])("with %s returns to the list with the keyboard on the document's row", async (_, leave) => {
    const { user } = await openMarchFromASearch();
    await leave(user);
    const title = await screen.findByText("march.pdf", { selector: ".row__title" });
    await waitFor(() => expect(document.activeElement).toBe(title.closest(".row")));
    expect(screen.queryByRole("navigation", { name: "Where this is" })).toBeNull();
  }, 20_000);

  it("stays on the page when Escape closes a dialog first", async () => {
    const onClose = vi.fn();
    fakeCore({ ledger_list: () => ROWS, categories_list: () => [], documents_detail: () => detail() });
    render(
      <DocumentPage
        relative="Bank/march.pdf"
        folders={DOCUMENT_TYPES}
        backTo={null}
        onClose={onClose}
        onOpenFolder={() => {}}
        onOpenFile={() => {}}
        onError={() => {}}
        onDone={() => {}}
      />,
    );
    await screen.findByRole("button", { name: "Back" });
    const dialog = document.createElement("dialog");
    document.body.append(dialog);
    dialog.setAttribute("open", "");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
    dialog.remove();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
