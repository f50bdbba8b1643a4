import { fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { localDay, monthText } from "../formats";
import { dueText } from "../reminders/due";
import { fakeCore } from "../testing/fakeCore";
import { documentRow, moneyRow } from "../testing/records";
import type { LibraryFile, MoneyContext, MoneyRow, Reminder } from "../types";
import { HomeScreen, recentFiles, type HomeScreenProps } from "./HomeScreen";

afterEach(() => vi.useRealTimers());

function file(path: string, modified: number | null = null): LibraryFile {
  return { path, name: path, size: 1, modified, added: null, file_deleted_at: null, missing: false };
}

function money(rows: Partial<MoneyRow>[], excluded = 0): MoneyContext {
  return {
    accounts: 1,
    excluded_documents: excluded,
    transactions: rows.map((r) =>
      moneyRow({ currency: "MYR", doc_date: "2026-04-30", occurred_on: "2026-04-02", amount_cents: 1000, ...r }),
    ),
  };
}

const day = (offset: number) => {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  return localDay(d);
};

function home(over: Partial<HomeScreenProps> = {}) {
  const props: HomeScreenProps = {
    files: [file("march.pdf", 1)],
    needsReview: [],
    reminders: [],
    money: null,
    search: "",
    onSearch: () => {},
    onOpenReview: vi.fn(),
    onOpenReminders: vi.fn(),
    onOpenLedger: vi.fn(),
    onOpenDocuments: vi.fn(),
    onOpenSupport: vi.fn(),
    onImport: vi.fn(),
    onOpenPath: vi.fn(),
    onError: vi.fn(),
    ...over,
  };
  render(<HomeScreen {...props} />);
  return props;
}

const card = (title: string) => screen.getByRole("heading", { name: title, level: 2 }).closest("section") as HTMLElement;

describe("HomeScreen", () => {
  it("shows only the getting-started state for an empty library", () => {
    const props = home({ files: [] });
    expect(screen.getByRole("heading", { name: "Quillomere", level: 1 })).toBeInTheDocument();
    expect(screen.queryByPlaceholderText(/Search your transactions/)).toBeNull();
    expect(document.querySelector(".home")).toBeNull();
    expect(document.querySelector(".support-line")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Add documents" }));
    expect(props.onImport).toHaveBeenCalledWith(null);
  });

  it("counts due reminders and names the earliest", () => {
    const reminders: Reminder[] = [day(-1), day(0), day(7)].map((due_at, i) => ({
      id: `r${i}`,
      document_id: null,
      title: ["Pay rent", "Call bank", "Renew"][i],
      due_at,
      done_at: null,
      fired_at: null,
    }));
    home({ reminders, needsReview: [documentRow({ verified: false })] });
    const reminderCard = card("Reminders");
    expect(reminderCard.querySelector(".home__figure--danger")).toHaveTextContent("2 due");
    expect(within(reminderCard).getByText(`Pay rent — ${dueText(day(-1))}`)).toBeInTheDocument();
    expect(within(reminderCard).getByRole("button", { name: "Open reminders" })).toBeInTheDocument();
    expect(card("Documents to check").querySelector(".home__figure--warning")).toHaveTextContent("1 document");
  });

  it("says on the Documents to check card what waits, kind by kind", () => {
    home({
      needsReview: [
        documentRow({ path: "held.pdf", verified: false, reading: "figures_disagree" }),
        documentRow({ path: "letter.pdf", verified: false, reading: "no_table" }),
        documentRow({ path: "may.pdf", verified: false, review: "unchecked" }),
      ],
    });
    const checks = card("Documents to check");
    expect(checks.querySelector(".home__figure--warning")).toHaveTextContent("3 documents");
    expect(
      within(checks).getByText(
        "1 statement waiting for you to confirm its rows, 1 statement whose figures did not add up and 1 file with no table of transactions on it.",
      ),
    ).toBeInTheDocument();
  });

  it("says on the Documents to check card what would wait there while nothing does", () => {
    home();
    expect(
      within(card("Documents to check")).getByText(
        "Nothing to check. A statement that cannot be stored as fact waits here, with what became of it.",
      ),
    ).toBeInTheDocument();
  });

  it.each<[string, MoneyContext | null, string, string]>([
    ["no context", null, "No figures yet. Add a bank statement and Quillomere reads the transactions out of it.", "Add bank statements"],
    ["one statement left out", money([], 1), "1 bank statement isn't counted yet.", "Go to documents"],
    ["two left out", money([], 2), "2 bank statements aren't counted yet.", "Go to documents"],
    ["money in only", money([{ direction: "in" }], 1), "1 bank statement isn't counted yet.", "Go to documents"],
  ])("Your money with %s", (_, context, line, button) => {
    home({ money: context });
    expect(within(card("Your money")).getByText(line)).toBeInTheDocument();
    expect(within(card("Your money")).getByRole("button", { name: button })).toBeInTheDocument();
  });

  it("sums the latest month's spending per currency from one account", () => {
    const props = home({
      money: money([
        { currency: "SGD", amount_cents: 250 },
        { currency: "MYR", amount_cents: 123456 },
        { currency: "MYR", amount_cents: 100, occurred_on: "2026-03-31" },
      ]),
    });
    const amounts = [...card("Your money").querySelectorAll(".home__amount")].map((a) => a.textContent);
    expect(amounts).toEqual(["MYR1,234.56", "SGD2.50"]);
    expect(within(card("Your money")).getByText(`Spent in ${monthText("2026-04")}, one account`)).toBeInTheDocument();
    fireEvent.click(within(card("Your money")).getByRole("button", { name: "Open the ledger" }));
    expect(props.onOpenLedger).toHaveBeenCalled();
  });

  it("lists the five newest files that have a time", () => {
    const files = [file("a", 1), file("b", 6), file("c", null), file("d", 3), file("e", 4), file("f", 5), file("g", 2)];
    expect(recentFiles(files).map((f) => f.path)).toEqual(["b", "f", "e", "d", "g"]);
    const props = home({ files });
    fireEvent.click(within(card("Recent documents")).getByText("b"));
    expect(props.onOpenPath).toHaveBeenCalledWith("b");
    expect(card("Recent documents")).toHaveClass("home__card--wide");
  });
});

describe("the home search box", () => {
  function Searching() {
    const [text, setText] = useState("");
    return <HomeScreen {...({} as HomeScreenProps)} files={[file("a", 1)]} needsReview={[]} reminders={[]} money={null} search={text} onSearch={setText} onError={() => {}} onOpenSupport={() => {}} />;
  }

  it("shows the panel for a text with a letter, hides it on Escape and brings it back on the next keystroke", async () => {
    fakeCore({ documents_search: () => ({ ran: false, transactions: { items: [], total: 0 }, documents: { items: [], total: 0 }, notes: { items: [], total: 0 } }) });
    const user = userEvent.setup();
    render(<Searching />);
    const field = screen.getByPlaceholderText("Search your transactions, documents and notes…");
    expect(field).toHaveFocus();
    await user.type(field, " ");
    expect(screen.queryByRole("region", { name: "Search results" })).toBeNull();
    await user.type(field, "co");
    expect(screen.getByRole("region", { name: "Search results" })).toBeInTheDocument();
    expect(await screen.findByText("Keep typing")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("region", { name: "Search results" })).toBeNull();
    await user.type(field, "f");
    expect(screen.getByRole("region", { name: "Search results" })).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Clear" }));
    expect(field).toHaveValue("");
    expect(screen.queryByRole("region", { name: "Search results" })).toBeNull();
  });
});
