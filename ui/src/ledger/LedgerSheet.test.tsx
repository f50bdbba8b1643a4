// The sheet's drawing of a long list: which lines are drawn for a scroll
// position, the blank space that stands in for the others, and a selection
// that holds while its lines scroll out of the drawn part and back.
import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { fakeCore } from "../testing/fakeCore";
import type { LedgerRow } from "../types";
import { DEFAULT_LAYOUT } from "./columns";
import { DEFAULT_ORDER } from "./filters";
import { LedgerSheet } from "./LedgerSheet";
import { ledgerRow } from "./testRows";
import { lineWindow, OVERSCAN, WINDOW_FROM } from "./useRowWindow";

describe("lineWindow", () => {
  // Lines of 40 px in a view of 400 px: 10 lines in view, 11 when the view cuts one in two.
  const inView = 11 + 2 * OVERSCAN;
  it.each([
    ["a short list is drawn whole, however far it is scrolled", WINDOW_FROM, 4000, 400, 0, WINDOW_FROM],
    ["the top of a long list", 1000, 0, 400, 0, inView],
    ["a few lines down, the margin above is cut at the first line", 1000, 3 * 40, 400, 0, inView],
    ["the middle, a margin on each side", 1000, 500 * 40, 400, 500 - OVERSCAN, 500 - OVERSCAN + inView],
    ["half a line down still starts on the line cut in two", 1000, 500 * 40 + 20, 400, 500 - OVERSCAN, 500 - OVERSCAN + inView],
    ["the bottom stops at the last line", 1000, 990 * 40, 400, 990 - OVERSCAN, 1000],
    ["past the bottom (a list that shrank) draws nothing beyond it", 1000, 5000 * 40, 400, 1000, 1000],
  ])("%s", (_, count, top, height, first, last) => {
    expect(lineWindow(count, top, height, 40)).toEqual({ first, last });
  });

  it("assumes a screenful before the view and the lines are measured", () => {
    const { first, last } = lineWindow(1000, 0, 0, 0);
    expect(first).toBe(0);
    expect(last).toBeGreaterThan(20);
    expect(last).toBeLessThan(60);
  });
});

const ROWS: LedgerRow[] = Array.from({ length: 1000 }, (_, i) =>
  ledgerRow({ id: `t${i}`, description: `ROW ${i}`, amount: 100 + i, position: i }),
);

/** The sheet over the given rows, as a screen shows it, with its confirmations kept. */
function mountSheet(rows: readonly LedgerRow[], done: unknown[] = []) {
  return render(
    <LedgerSheet
      rows={rows}
      everything={rows}
      order={DEFAULT_ORDER}
      onOrder={() => {}}
      layout={DEFAULT_LAYOUT}
      onLayout={() => {}}
      arranging={false}
      onArranging={() => {}}
      empty={<p>none</p>}
      onError={() => {}}
      onDone={(m) => done.push(m)}
    />,
  );
}

function renderSheet() {
  fakeCore({ categories_list: () => [] });
  const view = mountSheet(ROWS);
  const book = view.container.querySelector<HTMLElement>(".book")!;
  // The test page has no layout: the view is given a height, the lines keep the sheet's own height.
  Object.defineProperty(book, "clientHeight", { configurable: true, value: 380 });
  const scrollTo = (top: number) =>
    act(() => {
      book.scrollTop = top;
      fireEvent.scroll(book);
    });
  const drawn = () => [...view.container.querySelectorAll(".book__what")].map((c) => c.textContent);
  const spacers = () => [...view.container.querySelectorAll<HTMLElement>(".book__spacer td")].map((td) => td.style.height);
  return { book, scrollTo, drawn, spacers };
}

const count = () => document.querySelector(".selection__count")!.textContent;

// A thousand rows in the test page take a while on a busy machine.
describe("a long ledger sheet", { timeout: 30000 }, () => {
  it("draws only the lines near the view, with blank space for the rest, as it scrolls", async () => {
    const { scrollTo, drawn, spacers } = renderSheet();
    await scrollTo(0);
    // 380 px of 38 px lines: 10 in view, 11 when one is cut in two, and the margin below.
    expect(drawn()).toEqual(Array.from({ length: 11 + 2 * OVERSCAN }, (_, i) => `ROW ${i}`));
    expect(spacers()).toEqual([`${(1000 - 11 - 2 * OVERSCAN) * 38}px`]);
    await scrollTo(600 * 38);
    const first = 600 - OVERSCAN;
    expect(drawn()[0]).toBe(`ROW ${first}`);
    expect(drawn()).toHaveLength(11 + 2 * OVERSCAN);
    expect(spacers()).toEqual([`${first * 38}px`, `${(1000 - first - 11 - 2 * OVERSCAN) * 38}px`]);
    // Every row is still a row of the table, counted whole by the selection bar.
    expect(count()).toBe("1000 transactions");
    await scrollTo(1000 * 38);
    expect(drawn().at(-1)).toBe("ROW 999");
    expect(screen.getAllByRole("row").filter((r) => r.getAttribute("aria-hidden") !== "true")).toHaveLength(
      1 + drawn().length,
    );
  });

  it("keeps a chosen row chosen while it scrolls out of the drawn part and back", async () => {
    const user = userEvent.setup();
    const { scrollTo } = renderSheet();
    await scrollTo(0);
    await user.click(screen.getByRole("checkbox", { name: "Select the transaction of 1.03 on 2026-03-05" }));
    expect(count()).toBe("1 of 1000 selected");
    await scrollTo(800 * 38);
    expect(screen.queryByRole("checkbox", { name: "Select the transaction of 1.03 on 2026-03-05" })).toBeNull();
    await user.click(screen.getByRole("checkbox", { name: "Select the transaction of 9.03 on 2026-03-05" }));
    expect(count()).toBe("2 of 1000 selected");
    await scrollTo(0);
    expect(screen.getByRole("checkbox", { name: "Select the transaction of 1.03 on 2026-03-05" })).toBeChecked();
    expect(screen.getByRole("checkbox", { name: "Select the transaction of 1.04 on 2026-03-05" })).not.toBeChecked();
    // Choosing every row shown chooses the lines not drawn too.
    await user.click(screen.getByRole("checkbox", { name: "Select every transaction shown" }));
    expect(count()).toBe("1000 of 1000 selected");
    await scrollTo(500 * 38);
    for (const box of screen.getAllByRole("checkbox").slice(1)) expect(box).toBeChecked();
  });

  it("lands on the line a right-click names, wherever the list is scrolled", async () => {
    const { scrollTo } = renderSheet();
    await scrollTo(700 * 38);
    fireEvent.contextMenu(screen.getByText("ROW 702"));
    expect(count()).toBe("1 of 1000 selected");
    expect(screen.getByRole("checkbox", { name: "Select the transaction of 8.02 on 2026-03-05" })).toBeChecked();
    expect(await screen.findByRole("menu", { name: "Actions for the selected transactions" })).toBeInTheDocument();
  });
});

describe("the sheet's markup", () => {
  it("keeps the drag helpers out of the table heading", () => {
    fakeCore({ categories_list: () => [] });
    const { container } = mountSheet(ROWS.slice(0, 3));
    expect(container.querySelector("thead")!.children).toHaveLength(1);
    expect(container.querySelectorAll("table div:not(td div):not(th div)")).toHaveLength(0);
    expect(container.querySelector("thead")!.firstElementChild!.tagName).toBe("TR");
  });
});

describe("attaching files from the sheet", () => {
  function sheet(rows: LedgerRow[], picked: string[] | null) {
    const core = fakeCore({
      categories_list: () => [],
      "plugin:dialog|open": () => picked,
      attachments_check: () => null,
      library_import_file: (args) => ({ status: "imported", name: `attachments/${String(args.source).split("/").pop()}` }),
      attachments_link: () => null,
    });
    const done: unknown[] = [];
    mountSheet(rows, done);
    return { core, done };
  }
  const two = [
    ledgerRow({ id: "a", description: "BOOKSHOP" }),
    ledgerRow({ id: "b", description: "GROCER", attachments: ["attachments/receipt.pdf"] }),
  ];

  it("offers + Attach on a line without files and links the picked files to that row alone", async () => {
    const user = userEvent.setup();
    const { core, done } = sheet(two, ["/home/me/bill.pdf", "/home/me/photo.jpg"]);
    const sent = (cmd: string) => core.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
    // A line with a file shows the file instead.
    expect(screen.getAllByRole("button", { name: "+ Attach" })).toHaveLength(1);
    await user.click(screen.getByRole("button", { name: "+ Attach" }));
    await vi.waitFor(() => expect(done).toEqual(["Attached 2 files to 1 transaction."]));
    expect(sent("attachments_link")).toEqual([
      { relatives: ["attachments/bill.pdf", "attachments/photo.jpg"], transactionIds: ["a"] },
    ]);
  });

  it("attaches to every chosen row from the row menu, and a cancelled pick does nothing", async () => {
    const user = userEvent.setup();
    const { core, done } = sheet(two, null);
    const sent = (cmd: string) => core.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
    await user.click(screen.getByRole("checkbox", { name: "Select every transaction shown" }));
    fireEvent.contextMenu(screen.getByText("BOOKSHOP"));
    await user.click(await screen.findByRole("menuitem", { name: "Attach a file…" }));
    await vi.waitFor(() => expect(sent("plugin:dialog|open")).toHaveLength(1));
    expect(sent("attachments_link")).toEqual([]);
    expect(done).toEqual([]);
    expect(count()).toBe("2 of 2 selected");
  });
});

// The sheet from the keyboard: each line one tab stop, Up and Down from line
// to line (beyond the drawn lines too), and a line's menu that gives the
// focus back to its line, whether closed by Escape or by an entry whose dialog
// then closes.
describe("the sheet from the keyboard", { timeout: 30000 }, () => {
  const tick = (n: number) => document.querySelector<HTMLElement>(`tr[data-index="${n}"] .book__tick input`);
  const focusedLine = () => document.activeElement?.closest("tr[data-index]")?.getAttribute("data-index") ?? null;

  it("makes each line one tab stop and walks the lines with Up and Down", async () => {
    const user = userEvent.setup();
    fakeCore({ categories_list: () => [] });
    const rows = ROWS.slice(0, 5).map((r) => ({ ...r, attachments: r.id === "t1" ? ["receipts/r.pdf"] : [] }));
    mountSheet(rows);
    for (const line of document.querySelectorAll("tbody tr[data-index]")) {
      const stops = [...line.querySelectorAll<HTMLElement>("button, input, [tabindex]")].filter((e) => e.tabIndex >= 0);
      expect(stops).toEqual([line.querySelector(".book__tick input")]);
    }
    tick(0)!.focus();
    await user.keyboard("{ArrowDown}{ArrowDown}");
    expect(focusedLine()).toBe("2");
    await user.keyboard("{ArrowUp}");
    expect(focusedLine()).toBe("1");
    await user.keyboard("{ArrowUp}{ArrowUp}");
    expect(focusedLine()).toBe("0");
    await user.tab();
    expect(focusedLine()).toBe("1");
    tick(4)!.focus();
    await user.keyboard("{ArrowDown}");
    expect(focusedLine()).toBe("4");
  });

  it("goes down onto a line not drawn yet once the sheet has drawn it", async () => {
    const user = userEvent.setup();
    const { book, scrollTo } = renderSheet();
    await scrollTo(0);
    const last = Number([...document.querySelectorAll("tbody tr[data-index]")].at(-1)!.getAttribute("data-index"));
    tick(last)!.focus();
    // The test page scrolls nothing itself: the sheet's scroll is read back as the sheet set it.
    await user.keyboard("{ArrowDown}");
    await act(async () => fireEvent.scroll(book));
    expect(book.scrollTop).toBeGreaterThan(0);
    expect(focusedLine()).toBe(String(last + 1));
  });

  it.each([
    ["Shift+F10", "{Shift>}{F10}{/Shift}"],
    ["the Menu key", "{ContextMenu}"],
  ])("opens a line's menu with %s and gives the focus back to the line on Escape", async (_name, keys) => {
    const user = userEvent.setup();
    fakeCore({ categories_list: () => [] });
    mountSheet(ROWS.slice(0, 3));
    tick(1)!.focus();
    await user.keyboard(keys);
    const menu = await screen.findByRole("menu", { name: "Actions for the selected transactions" });
    expect(menu).toContainElement(document.activeElement as HTMLElement);
    expect(document.activeElement).toHaveTextContent("Set category");
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(tick(1));
  });

  it("gives the focus back to the line when the dialog an entry opened closes", async () => {
    const user = userEvent.setup();
    fakeCore({ categories_list: () => [] });
    mountSheet(ROWS.slice(0, 3));
    tick(2)!.focus();
    await user.keyboard("{Shift>}{F10}{/Shift}");
    await user.keyboard("{Enter}");
    expect(await screen.findByRole("dialog")).toBeInTheDocument();
    expect(document.activeElement).not.toBe(tick(2));
    await user.keyboard("{Escape}");
    expect(document.activeElement).toBe(tick(2));
  });

  it("gives the focus back to the heading its menu was opened from", async () => {
    const user = userEvent.setup();
    fakeCore({ categories_list: () => [] });
    mountSheet(ROWS.slice(0, 3));
    const sort = screen.getByRole("button", { name: /^Date, sorted/ });
    sort.focus();
    await user.keyboard("{Shift>}{F10}{/Shift}");
    expect(await screen.findByRole("menu", { name: "Column actions" })).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(document.activeElement).toBe(sort);
  });
});
