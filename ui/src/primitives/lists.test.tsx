// Lists of rows: the selection bar's counts, the heading's sort states, rows
// by keyboard, check boxes, and the selection and bulk-action helpers.
import { act, render, renderHook, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { Checkbox } from "./Button";
import { Row, RowsHead } from "./Row";
import { SelectionBar } from "./SelectionBar";
import { bulkActions, rightClickKeys, useSelection, type ActionSpec } from "./selection";

describe("SelectionBar", () => {
  it.each<[number, number, string, string, boolean]>([
    [0, 0, "0 documents", "Select all", true],
    [0, 1, "1 document", "Select all", false],
    [0, 7, "7 documents", "Select all", false],
    [2, 5, "2 of 5 selected", "Clear selection", false],
    [1, 1, "1 of 1 selected", "Clear selection", false],
  ])("%d chosen of %d reads %j with %s", (chosen, total, count, button, disabled) => {
    render(
      <SelectionBar chosen={chosen} total={total} noun={["document", "documents"]} onSelectAll={() => {}} onClear={() => {}} />,
    );
    expect(document.querySelector(".selection__count")).toHaveTextContent(count);
    const b = screen.getByRole("button", { name: button });
    if (disabled) expect(b).toBeDisabled();
    else expect(b).toBeEnabled();
  });

  it("Select all and Clear selection call their callbacks", async () => {
    const user = userEvent.setup();
    const onSelectAll = vi.fn();
    const onClear = vi.fn();
    const { rerender } = render(
      <SelectionBar chosen={0} total={3} noun={["file", "files"]} onSelectAll={onSelectAll} onClear={onClear} hint="right-click a row for actions" />,
    );
    expect(document.querySelector(".selection__hint")).toHaveTextContent("right-click a row for actions");
    await user.click(screen.getByRole("button", { name: "Select all" }));
    rerender(<SelectionBar chosen={3} total={3} noun={["file", "files"]} onSelectAll={onSelectAll} onClear={onClear} />);
    await user.click(screen.getByRole("button", { name: "Clear selection" }));
    expect(onSelectAll).toHaveBeenCalledTimes(1);
    expect(onClear).toHaveBeenCalledTimes(1);
  });
});

describe("RowsHead", () => {
  const columns = [{ label: "Name", sort: "name" }, { label: "Statement", sort: "statement" }, { label: "" }];

  it.each<[string | undefined, boolean, (string | null)[], string | null]>([
    ["name", false, ["ascending", "none", null], "↑"],
    ["statement", true, ["none", "descending", null], "↓"],
    [undefined, false, ["none", "none", null], null],
  ])("sorted by %s (descending %s)", (sortedBy, descending, sorts, arrow) => {
    render(<RowsHead columns={columns} sortedBy={sortedBy} descending={descending} onSort={() => {}} selectable />);
    const cells = [...document.querySelectorAll(".rows__head .row__cell")];
    expect(cells.map((c) => c.getAttribute("aria-sort"))).toEqual(sorts);
    expect(document.querySelector(".rows__head-lead")).not.toBeNull();
    expect(document.querySelector(".rows__head-tail")).not.toBeNull();
    const on = document.querySelector(".sorter--on");
    expect(on?.querySelector(".sorter__arrow")?.textContent ?? null).toBe(arrow);
    if (arrow) expect(on?.querySelector(".sorter__arrow")).toHaveAttribute("aria-hidden", "true");
  });

  it("a click on a sortable heading calls onSort with its key; without onSort headings are plain", async () => {
    const user = userEvent.setup();
    const onSort = vi.fn();
    const { rerender } = render(<RowsHead columns={columns} sortedBy="name" onSort={onSort} />);
    await user.click(screen.getByRole("button", { name: "Statement" }));
    await user.click(screen.getByRole("button", { name: /Name/ }));
    expect(onSort.mock.calls).toEqual([["statement"], ["name"]]);
    rerender(<RowsHead columns={columns} sortedBy="name" />);
    expect(screen.queryByRole("button")).toBeNull();
    expect(document.querySelector(".rows__head-lead")).toBeNull();
  });
});

describe("Row", () => {
  it("is a button in the tab order that Enter and Space activate", async () => {
    const user = userEvent.setup();
    const onClick = vi.fn();
    render(<Row title="March.pdf" meta="Bank statement" selected onClick={onClick} columns={["a", "b"]} />);
    const row = screen.getByRole("button", { name: /March\.pdf/ });
    expect(row).toHaveAttribute("aria-current", "true");
    expect(row.querySelector(".row__main.row__main--columns")).not.toBeNull();
    expect(row.querySelectorAll(".row__cell")).toHaveLength(2);
    await user.tab();
    expect(row).toHaveFocus();
    await user.keyboard("{Enter}");
    await user.keyboard(" ");
    expect(onClick).toHaveBeenCalledTimes(2);
  });

  it("holding controls of its own, it is not announced as a button yet still opens by key", async () => {
    const user = userEvent.setup();
    const onClick = vi.fn();
    render(<Row title="April.pdf" onClick={onClick} actions={<button type="button">Act</button>} />);
    const row = document.querySelector(".row") as HTMLElement;
    expect(row).not.toHaveAttribute("role");
    expect(row.tabIndex).toBe(0);
    await user.tab();
    expect(row).toHaveFocus();
    await user.keyboard("{Enter}");
    expect(onClick).toHaveBeenCalledTimes(1);
    await user.tab();
    expect(screen.getByRole("button", { name: "Act" })).toHaveFocus();
    await user.keyboard("{Enter}");
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  it("without onClick is static and outside the tab order", () => {
    render(<Row title="Notes.md" nested />);
    const row = document.querySelector(".row")!;
    expect(row).toHaveClass("row", "row--static", "row--nested");
    expect(row).not.toHaveAttribute("role");
    expect(row).not.toHaveAttribute("tabindex");
  });

  it("a click on its check box or in its actions does not reach it", async () => {
    const user = userEvent.setup();
    const onClick = vi.fn();
    const onChange = vi.fn();
    render(
      <Row
        title="March.pdf"
        onClick={onClick}
        lead={<Checkbox checked={false} onChange={onChange} label="Choose March.pdf" />}
        actions={<button type="button">Act</button>}
      />,
    );
    await user.click(screen.getByRole("checkbox", { name: "Choose March.pdf" }));
    await user.click(screen.getByRole("button", { name: "Act" }));
    expect(onChange).toHaveBeenCalledWith(true);
    expect(onClick).not.toHaveBeenCalled();
  });
});

describe("Checkbox", () => {
  it.each([
    [false, true, true],
    [true, true, false],
    [true, false, false],
    [false, false, false],
  ])("checked %s with indeterminate %s shows mixed: %s", (checked, indeterminate, mixed) => {
    render(<Checkbox checked={checked} indeterminate={indeterminate} onChange={() => {}} label="All" />);
    const box = screen.getByRole("checkbox", { name: "All" }) as HTMLInputElement;
    expect(box.indeterminate).toBe(mixed);
    expect(box.checked).toBe(checked);
  });
});

describe("useSelection", () => {
  it("counts only the shown keys, keeps hidden ones, and empties on a new reset key", () => {
    const { result, rerender } = renderHook(({ shown, reset }) => useSelection(shown, reset), {
      initialProps: { shown: ["a", "b", "c"], reset: "folder-1" },
    });
    act(() => result.current.toggle("a"));
    act(() => result.current.toggle("c"));
    expect(result.current).toMatchObject({ chosen: 2, all: false, some: true, keys: ["a", "c"] });
    rerender({ shown: ["a", "b"], reset: "folder-1" });
    expect(result.current).toMatchObject({ chosen: 1, keys: ["a"] });
    rerender({ shown: ["c", "a", "b"], reset: "folder-1" });
    expect(result.current.keys).toEqual(["c", "a"]);
    act(() => result.current.selectAll());
    expect(result.current).toMatchObject({ chosen: 3, all: true, some: false });
    act(() => result.current.replace(["b"]));
    expect(result.current.keys).toEqual(["b"]);
    rerender({ shown: ["c", "a", "b"], reset: "folder-2" });
    expect(result.current).toMatchObject({ chosen: 0, all: false, some: false, keys: [] });
    act(() => result.current.toggle("b"));
    act(() => result.current.clear());
    expect(result.current.chosen).toBe(0);
  });

  it("with nothing shown nothing is all chosen", () => {
    const { result } = renderHook(() => useSelection([]));
    expect(result.current).toMatchObject({ chosen: 0, all: false, some: false });
  });
});

describe("bulkActions", () => {
  const onSelect = () => {};
  const specs: (ActionSpec | null)[] = [
    { label: "Read {n} documents", one: "Read document", onSelect },
    null,
    { label: "Show file in folder", single: true, onSelect },
    { label: "Move {n} files", muted: "nothing to move", onSelect },
    { label: "Delete {n}", tone: "danger", separated: true, onSelect },
  ];
  it.each<[number, [string, boolean][]]>([
    [
      3,
      [
        ["Read 3 documents", false],
        ["Show file in folder (one at a time)", true],
        ["Move 3 files (nothing to move)", true],
        ["Delete 3", false],
      ],
    ],
    [
      1,
      [
        ["Read document", false],
        ["Show file in folder", false],
        ["Move 1 files (nothing to move)", true],
        ["Delete 1", false],
      ],
    ],
  ])("for %d rows", (n, expected) => {
    const items = bulkActions(specs, n);
    expect(items.map((i) => [i.label, i.disabled])).toEqual(expected);
    expect(items[3]).toMatchObject({ tone: "danger", separated: true, onSelect });
  });
});

describe("rightClickKeys", () => {
  it.each<[string, string[], string[], string[] | null]>([
    ["b", ["a", "b"], ["a", "b"], null],
    ["c", ["a", "b"], ["c"], ["c"]],
    ["a", [], ["a"], ["a"]],
  ])("a right-click on %s with %j chosen", (key, chosen, acts, replace) => {
    expect(rightClickKeys(key, chosen)).toEqual([acts, replace]);
  });
});
