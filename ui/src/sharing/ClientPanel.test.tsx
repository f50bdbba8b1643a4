import { fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { AiClient, Grant } from "../types";
import { ClientPanel } from "./ClientPanel";
import { aiClient, disclosure } from "./testRecords";

const ACCOUNTS = [
  { id: "a", label: "Current", currency: "EUR" },
  { id: "b", label: "Savings", currency: "GBP" },
];

function panel(grant: Partial<Grant> = {}, over: Partial<Parameters<typeof ClientPanel>[0]> = {}, client?: AiClient) {
  const onChange = vi.fn();
  const onDisconnect = vi.fn();
  const props = {
    client: client ?? aiClient({}, grant),
    accounts: ACCOUNTS,
    history: [],
    categories: [],
    onChange,
    onDisconnect,
    ...over,
  };
  const view = render(<ClientPanel {...props} />);
  return { onChange, onDisconnect, props, ...view };
}

const radio = (group: string, name: string) =>
  within(screen.getByRole("radiogroup", { name: group })).getByRole("radio", { name: new RegExp(`^${name}`) });

describe("ClientPanel, what it can see", () => {
  it("shows only the ladder and the closing notice for a new AI", () => {
    panel({ tier: "nothing", status: "expired", duration: "days_7" });
    expect(radio("How much it can see", "Nothing")).toHaveAttribute("aria-checked", "true");
    expect(screen.queryByText("Which accounts")).toBeNull();
    expect(screen.queryByText("For how long")).toBeNull();
    expect(screen.getByText("AIs never get your original bank statement files.")).toBeInTheDocument();
  });

  it.each<[Partial<Grant>, string, Partial<Grant>]>([
    [{ tier: "amounts", share_categories: true }, "Monthly summaries", { tier: "summaries", share_categories: false }],
    [{ tier: "summaries" }, "Transactions, names replaced", { tier: "alias", share_categories: true }],
    [{ tier: "summaries" }, "Transactions, with your categories", { tier: "amounts", share_categories: true }],
  ])("from %o a click on %s saves %o with the rest of the grant", async (from, rung, saved) => {
    const { onChange } = panel({ ...from, window: { count: 6, unit: "week" }, duration: "session" });
    await userEvent.click(radio("How much it can see", rung));
    expect(onChange).toHaveBeenCalledWith({
      all_accounts: true,
      account_ids: [],
      window: { count: 6, unit: "week" },
      duration: "session",
      ...saved,
    });
  });

  it("turns one account off under all accounts, and turning it back on saves all accounts again", async () => {
    const { onChange, rerender, props } = panel();
    expect(screen.getByText("Including any account you add later.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("checkbox", { name: "Current · EUR" }));
    expect(onChange).toHaveBeenLastCalledWith(expect.objectContaining({ all_accounts: false, account_ids: ["b"] }));
    rerender(<ClientPanel {...props} client={aiClient({}, { all_accounts: false, account_ids: ["b"] })} />);
    expect(screen.getByRole("checkbox", { name: "Current · EUR" })).toHaveAttribute("aria-checked", "false");
    await userEvent.click(screen.getByRole("checkbox", { name: "Current · EUR" }));
    expect(onChange).toHaveBeenLastCalledWith(expect.objectContaining({ all_accounts: true, account_ids: [] }));
  });

  it("says nothing is shared when no account is picked", () => {
    panel({ all_accounts: false, account_ids: [] });
    expect(screen.getByText("Nothing is picked, so nothing is shared.")).toBeInTheDocument();
  });

  it("keeps All accounts on with no accounts at all", async () => {
    const { onChange } = panel({}, { accounts: [] });
    await userEvent.click(screen.getByRole("checkbox", { name: "All accounts" }));
    expect(onChange).toHaveBeenLastCalledWith(expect.objectContaining({ all_accounts: true, account_ids: [] }));
  });
});

describe("ClientPanel, how far back", () => {
  it("opens a window of 6 weeks as Custom, and Everything saves a null window and leaves Custom", async () => {
    const { onChange } = panel({ window: { count: 6, unit: "week" } });
    expect(radio("How far back", "Custom")).toHaveAttribute("aria-checked", "true");
    expect(screen.getByRole("spinbutton", { name: "How many" })).toHaveValue(6);
    expect(radio("Unit", "weeks")).toHaveAttribute("aria-checked", "true");
    await userEvent.click(radio("How far back", "Everything"));
    expect(onChange).toHaveBeenLastCalledWith(expect.objectContaining({ window: null }));
    expect(screen.queryByRole("spinbutton", { name: "How many" })).toBeNull();
  });

  it("saves a count of at least one only, and an emptied field shows the stored count once left", async () => {
    const { onChange } = panel({ window: { count: 6, unit: "week" } });
    const field = screen.getByRole("spinbutton", { name: "How many" });
    fireEvent.change(field, { target: { value: "" } });
    fireEvent.change(field, { target: { value: "0" } });
    fireEvent.change(field, { target: { value: "1.5" } });
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.blur(field);
    expect(field).toHaveValue(6);
    fireEvent.change(field, { target: { value: "9" } });
    expect(onChange).toHaveBeenLastCalledWith(expect.objectContaining({ window: { count: 9, unit: "week" } }));
  });

  it("lets the count be emptied and typed afresh, then shows the saved count", async () => {
    const { onChange, rerender, props } = panel({ window: { count: 6, unit: "week" } });
    const field = screen.getByRole("spinbutton", { name: "How many" });
    await userEvent.clear(field);
    expect(field).toHaveValue(null);
    await userEvent.type(field, "12");
    expect(onChange).toHaveBeenLastCalledWith(expect.objectContaining({ window: { count: 12, unit: "week" } }));
    rerender(<ClientPanel {...props} client={aiClient({}, { window: { count: 12, unit: "week" } })} />);
    expect(field).toHaveValue(12);
  });

  it("starts Custom from 3 months when the grant reaches back over everything", async () => {
    const { onChange } = panel({ window: null });
    expect(radio("How far back", "Everything")).toHaveAttribute("aria-checked", "true");
    await userEvent.click(radio("How far back", "Custom"));
    expect(onChange).toHaveBeenLastCalledWith(expect.objectContaining({ window: { count: 3, unit: "month" } }));
    await userEvent.click(radio("Unit", "days"));
    expect(onChange).toHaveBeenLastCalledWith(expect.objectContaining({ window: { count: 3, unit: "day" } }));
  });
});

describe("ClientPanel, for how long", () => {
  it("renews an expired 7-day grant by saving it unchanged", async () => {
    const { onChange } = panel({ duration: "days_7", status: "expired", expires_at: "2026-12-10T09:00:00Z" });
    expect(screen.getByText(/^Ran out on .+, so requests are refused\.$/)).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Renew for 7 days" }));
    expect(onChange).toHaveBeenCalledWith({
      tier: "summaries",
      all_accounts: true,
      account_ids: [],
      window: null,
      duration: "days_7",
      share_categories: false,
    });
  });

  it("offers no renewal when the last session ended", () => {
    panel({ duration: "session", status: "ended_on_close" });
    expect(
      screen.getByText("Allowed for the last session. Quillomere will ask you again when an AI next requests something."),
    ).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Renew for 7 days" })).toBeNull();
  });

  it("saves a duration picked", async () => {
    const { onChange } = panel();
    await userEvent.click(radio("For how long", "Ask me each time"));
    expect(onChange).toHaveBeenLastCalledWith(expect.objectContaining({ duration: "ask" }));
  });
});

describe("ClientPanel, categories", () => {
  const categories = [
    { id: "1", name: "Groceries", shared: true },
    { id: "2", name: "Health", shared: false },
    { id: "3", name: "Gifts", shared: false },
    { id: "4", name: "Rent", shared: false },
  ];

  it("lists the names that would be sent and counts the others", () => {
    panel({ tier: "alias", share_categories: true }, { categories });
    expect(screen.getByText("These names would be sent, and no others:")).toBeInTheDocument();
    expect(screen.getByText("Groceries")).toBeInTheDocument();
    expect(screen.queryByText("Health")).toBeNull();
    expect(screen.getByText(/^3 other categories are never sent\./)).toBeInTheDocument();
  });

  it("says nothing would be sent when no category is shareable", () => {
    panel({ tier: "alias", share_categories: true }, { categories: [categories[1]] });
    expect(screen.getByText(/^None of your categories are marked shareable/)).toBeInTheDocument();
    expect(screen.getByText(/^1 other category is never sent\./)).toBeInTheDocument();
  });

  it("explains categories when they are not sent", () => {
    panel({ tier: "summaries" });
    expect(screen.getByText(/^A category is your own label/)).toBeInTheDocument();
  });
});

describe("ClientPanel, what it took and its connection", () => {
  it("shows the history with its count, badges and what was asked", async () => {
    const history = [
      disclosure({ id: "1", outcome: "refused", tool: "spending_by_category", summary: "Refused", program: "Claude Code" }),
      disclosure({ id: "2", outcome: "allowed_once", tier: "real", tool: "transactions_with_real_names", summary: "40 transactions" }),
      disclosure({
        id: "3",
        tier: "amounts",
        tool: "transactions_without_descriptions",
        categories: 1,
        summary: "Transactions, with your categories · Everyday · 2026-03 · 9 transactions",
      }),
    ];
    panel({}, { history });
    const tab = screen.getByRole("tab", { name: /What it took/ });
    expect(within(tab).getByText("3")).toHaveClass("tab__count");
    await userEvent.click(tab);
    expect(tab).toHaveAttribute("aria-selected", "true");
    expect(screen.getByText(/ · asked for Spending by category · Claude Code$/)).toBeInTheDocument();
    expect(screen.getByText(/ · Transactions, real names$/)).toBeInTheDocument();
    // Amounts sent with category names are named as the grant screen names that rung.
    expect(screen.getByText(/ · Transactions, with your categories$/)).toBeInTheDocument();
    expect(screen.queryByText(/Transactions, no descriptions/)).toBeNull();
    expect(screen.getByText("Allowed once")).toBeInTheDocument();
  });

  it("does not repeat the outcome at the start of a refusal's summary", async () => {
    const history = [disclosure({ id: "1", outcome: "refused", summary: "Refused: the permission does not reach this level" })];
    panel({}, { history });
    await userEvent.click(screen.getByRole("tab", { name: /What it took/ }));
    const title = document.querySelector(".rows .row__title")!;
    expect(title.textContent).toBe("Refused the permission does not reach this level");
  });

  it("says when nothing has been shared", async () => {
    panel();
    await userEvent.click(screen.getByRole("tab", { name: "What it took" }));
    expect(screen.getByText("Nothing has been shared yet.")).toBeInTheDocument();
  });

  it("shows program names as plain text", async () => {
    const markup = "<b>Claude</b> & <script>x()</script>";
    const client = aiClient({
      name: markup,
      programs: [
        { name: markup, first_seen_at: "", last_seen_at: "" },
        { name: "Claude Desktop", first_seen_at: "", last_seen_at: "" },
      ],
    });
    const { container } = panel({}, {}, client);
    expect(screen.getByRole("heading", { name: markup })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("tab", { name: "Connection" }));
    expect(screen.getByText(`${markup}, Claude Desktop`)).toBeInTheDocument();
    expect(container.querySelector("b, script")).toBeNull();
  });
});

describe("ClientPanel, cutting off", () => {
  it("asks first, and cuts off only on the danger button", async () => {
    const { onDisconnect } = panel();
    await userEvent.click(screen.getByRole("button", { name: "Cut it off" }));
    const dialog = screen.getByRole("dialog", { name: "Cut off Claude?" });
    await userEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(onDisconnect).not.toHaveBeenCalled();
    expect(document.querySelector("dialog[open]")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Cut it off" }));
    await userEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Cut it off" }));
    expect(onDisconnect).toHaveBeenCalledTimes(1);
    expect(document.querySelector("dialog[open]")).toBeNull();
  });
});
