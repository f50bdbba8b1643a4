import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { DOCUMENT_TYPES, documentRow } from "../testing/records";
import type { AccountRow } from "../types";
import { AccountChooser, WhereToDialog } from "./AccountDialogs";
import { currencyInput } from "./AccountForm";
import { accountMeta } from "./useAccounts";

const account = (over: Partial<AccountRow> = {}): AccountRow => ({
  id: "a1",
  label: "Everyday",
  bank: null,
  account_number: null,
  currency: "MYR",
  documents: 0,
  ...over,
});

describe("account texts", () => {
  it.each<[Partial<AccountRow>, string]>([
    [{ account_number: "1234-5678-9012" }, "MYR · ••9012"],
    [{ bank: "Maybank", account_number: "123" }, "Maybank · MYR"],
    [{ bank: "Maybank", account_number: "ab12cd34" }, "Maybank · MYR · ••1234"],
    [{}, "MYR"],
  ])("accountMeta of %j is %s", (over, meta) => {
    expect(accountMeta(account(over))).toBe(meta);
  });

  it.each([
    ["usd ", "USD"],
    ["€", ""],
    ["eur1x", "EUR"],
    ["sg d", "SGD"],
  ])("the currency field turns %j into %j", (typed, kept) => {
    expect(currencyInput(typed)).toBe(kept);
  });
});

describe("AccountChooser", () => {
  const rows = () => screen.getAllByText(/./, { selector: ".row__title" }).map((t) => t.textContent);
  it("offers only setting one up when there are no accounts", () => {
    render(<AccountChooser accounts={[]} paths={["a.pdf"]} readings={new Map()} onPick={() => {}} onNew={() => {}} />);
    expect(rows()).toEqual(["Set up an account"]);
  });

  it("marks the one document's account, and nothing for two documents", () => {
    const readings = new Map([["a.pdf", documentRow({ path: "a.pdf", account_id: "a2" })]]);
    const accounts = [account(), account({ id: "a2", label: "Joint" })];
    const { unmount } = render(
      <AccountChooser accounts={accounts} paths={["a.pdf"]} readings={readings} onPick={() => {}} onNew={() => {}} />,
    );
    expect(rows()).toEqual(["Everyday", "Joint", "New account", "No account"]);
    expect(document.querySelectorAll("[aria-current]")).toHaveLength(1);
    expect(screen.getByText("Joint").closest(".row")).toHaveAttribute("aria-current", "true");
    unmount();
    render(<AccountChooser accounts={accounts} paths={["a.pdf", "b.pdf"]} readings={readings} onPick={() => {}} onNew={() => {}} />);
    expect(document.querySelectorAll("[aria-current]")).toHaveLength(0);
  });
});

describe("WhereToDialog", () => {
  it.each([
    ["attachment" as const, ["Current folder · Attachments", "Bank statements", "Notes", "Unsorted"]],
    [null, ["Bank statements", "Attachments", "Notes", "Unsorted"]],
  ])("from %s lists %j", (here, titles) => {
    render(<WhereToDialog open folders={DOCUMENT_TYPES} here={here} onPick={() => {}} onClose={() => {}} />);
    expect(screen.getAllByText(/./, { selector: ".row__title" }).map((t) => t.textContent)).toEqual(titles);
  });
});
