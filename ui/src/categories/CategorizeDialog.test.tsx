import { render, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { ledgerRow } from "../ledger/testRows";
import { openDialog } from "../testing/dialogs";
import { fakeCore } from "../testing/fakeCore";
import type { CategoryRow } from "../types";
import { CategorizeDialog } from "./CategorizeDialog";

const FOOD: CategoryRow = { id: "c1", name: "Food", shared: true, transactions: 3 } as CategoryRow;

describe("CategorizeDialog", () => {
  it("after Create and categorize raises the rule question, titles it for the rows and goes back to the picker", async () => {
    const user = userEvent.setup();
    let categories = [FOOD];
    const core = fakeCore({
      rules_preview: () => ({ count: 0, moves: 0 }),
      categories_create: (args) => {
        const made = { id: "c2", name: String(args.name), shared: false, transactions: 0 } as CategoryRow;
        categories = [...categories, made];
        return made;
      },
      rules_matched: () => [{ transaction_id: "t1", rule_id: "r1", phrase: "GROCER", category_id: "c1", category_name: "Food" }],
    });
    const rows = [ledgerRow({ id: "t1" }), ledgerRow({ id: "t2" })];
    const props = { open: true, rows, current: null, onClose: vi.fn(), onFiled: vi.fn(), onManage: vi.fn(), onError: vi.fn() };
    const { rerender } = render(<CategorizeDialog {...props} categories={categories} />);
    const dialog = await openDialog();
    await user.click(within(dialog).getByRole("button", { name: "New category" }));
    expect(within(dialog).getByRole("heading", { name: "New category" })).toBeInTheDocument();
    await user.type(within(dialog).getByRole("textbox", { name: "Name" }), "Groceries");
    await user.click(within(dialog).getByRole("button", { name: "Create and categorize" }));
    await waitFor(() => expect(core.calls.some((c) => c.cmd === "rules_matched")).toBe(true));
    rerender(<CategorizeDialog {...props} categories={categories} />);
    expect(await within(dialog).findByRole("heading", { name: "Categorize 2 transactions" })).toBeInTheDocument();
    await user.click(within(dialog).getByRole("button", { name: "Back" }));
    expect(within(dialog).getByRole("heading", { name: "Categorize 2 transactions" })).toBeInTheDocument();
    expect(within(dialog).getByRole("searchbox", { name: "Search categories" })).toBeInTheDocument();
    expect(within(dialog).getByRole("button", { name: /Groceries/ })).toBeInTheDocument();
    expect(core.calls.filter((c) => c.cmd === "categories_create")).toHaveLength(1);
  });
});
