// An attachment's page: the picture, the linked rows with their totals, and
// the dialog that picks rows to link.
import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BytesAnswer, fakeCore } from "../testing/fakeCore";
import { ledgerRow } from "../testing/records";
import type { LedgerRow, LinkedTransactions } from "../types";
import { AttachmentBody, matchingRows, pictureType } from "./AttachmentBody";

afterEach(() => vi.restoreAllMocks());

const row = (id: string, over: Partial<LedgerRow> = {}) => ledgerRow({ id, description: `Shop ${id}`, ...over });

const linked = (over: Partial<LinkedTransactions> = {}): LinkedTransactions => ({ transactions: [], totals: [], ...over });

describe("pictures and matching", () => {
  it.each([
    ["a.png", "image/png"],
    ["scan.JPEG", "image/jpeg"],
    ["b.Jpg", "image/jpeg"],
    ["receipt.pdf", null],
  ])("%s is shown as %s", (name, type) => expect(pictureType(name)).toBe(type));

  it("matches every word anywhere in the row, the first 200 only", () => {
    const rows = Array.from({ length: 250 }, (_, i) => row(String(i)));
    expect(matchingRows(rows, "")).toHaveLength(200);
    expect(matchingRows(rows, "  SHOP   2024-03 4.50 current ").length).toBe(200);
    expect(matchingRows(rows, "shop 249").map((r) => r.id)).toEqual(["249"]);
    expect(matchingRows([row("x", { description: null, account_label: null })], "not")).toEqual([]);
  });
});

describe("AttachmentBody", () => {
  it("shows a JPEG written in capitals as an image/jpeg picture", async () => {
    const made = vi.fn((blob: Blob) => `blob:${blob.type}`);
    URL.createObjectURL = made as unknown as typeof URL.createObjectURL;
    URL.revokeObjectURL = vi.fn();
    fakeCore({ attachments_preview: () => new BytesAnswer(new Uint8Array([1, 2])), attachments_linked: () => linked() });
    render(<AttachmentBody relative="Receipts/IMG.JPG" onError={() => {}} />);
    const image = await screen.findByRole("img");
    expect(image).toHaveAttribute("src", "blob:image/jpeg");
    expect(image).toHaveAttribute("alt", "Receipts/IMG.JPG");
  });

  it("lists the linked rows and one total per currency, signed into the out or in column, and none of rows without an account", async () => {
    const core = fakeCore({
      attachments_linked: () =>
        linked({
          transactions: [
            { id: "t1", statement: "m.pdf", occurred_on: null, description: null, amount: 450, direction: "out", currency: "EUR", account_label: "Current" },
            { id: "t2", statement: "m.pdf", occurred_on: "2024-03-03", description: "Refund", amount: 100, direction: "in", currency: null, account_label: null },
          ],
          totals: [
            { currency: "EUR", cents: 450 },
            { currency: "USD", cents: -2000 },
            { currency: null, cents: -100 },
          ],
        }),
      attachments_unlink: () => null,
    });
    render(<AttachmentBody relative="receipt.pdf" onError={() => {}} />);
    expect(await screen.findByText("Linked to 2 transactions")).toBeInTheDocument();
    expect(screen.queryByRole("img")).toBeNull();
    expect(screen.getByText("Not read yet")).toHaveClass("ledger__unread");
    expect(screen.getByText("no account")).toBeInTheDocument();
    const total = (label: string) => screen.getByText(label).closest(".ledger__row") as HTMLElement;
    expect(total("Total · EUR").querySelector(".ledger__out")).toHaveTextContent("4.50");
    expect(total("Total · USD").querySelector(".ledger__in")).toHaveTextContent("20.00");
    // Their statements may print any currency: no figure adds them up.
    expect(screen.queryByText("Total · no account")).toBeNull();
    await userEvent.click(screen.getAllByRole("button", { name: /^Remove/ })[0]);
    expect(core.calls.find((c) => c.cmd === "attachments_unlink")?.args).toEqual({ relative: "receipt.pdf", transactionId: "t1" });
  });

  it("links the picked rows, a row already linked cannot be picked, and the dialog starts empty each time", async () => {
    const core = fakeCore({
      attachments_linked: () =>
        linked({
          transactions: [
            { id: "a", statement: "m.pdf", occurred_on: null, description: "Shop a", amount: 450, direction: "out", currency: "EUR", account_label: "Current" },
          ],
          totals: [{ currency: "EUR", cents: 450 }],
        }),
      ledger_list: () => [row("a"), row("b"), row("c", { direction: "in" })],
      attachments_link: () => 2,
    });
    const user = userEvent.setup();
    render(<AttachmentBody relative="receipt.pdf" onError={() => {}} />);
    await user.click(await screen.findByRole("button", { name: "Link transactions…" }));
    const dialog = screen.getByRole("dialog", { name: "Link transactions" });
    const picks = await within(dialog).findAllByRole("button", { name: /Shop/ });
    expect(picks[0]).toBeDisabled();
    expect(within(picks[0]).getByText("Linked")).toBeInTheDocument();
    expect(within(dialog).getByRole("button", { name: "Link" })).toBeDisabled();
    await user.click(picks[2]);
    await user.click(picks[1]);
    expect(picks[2]).toHaveAttribute("aria-pressed", "true");
    await user.type(within(dialog).getByRole("searchbox", { name: "Search transactions" }), "nothing here");
    expect(within(dialog).getByText("Nothing matches “nothing here”.")).toBeInTheDocument();
    await user.click(within(dialog).getByRole("button", { name: "Link 2 transactions" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(core.calls.find((c) => c.cmd === "attachments_link")?.args).toEqual({ relatives: ["receipt.pdf"], transactionIds: ["c", "b"] });
    await user.click(screen.getByRole("button", { name: "Link transactions…" }));
    expect(within(screen.getByRole("dialog")).getByRole("searchbox")).toHaveValue("");
    expect(within(screen.getByRole("dialog")).getByRole("button", { name: "Link" })).toBeDisabled();
  });
});
