import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { fakeCore, type FakeAnswer } from "../testing/fakeCore";
import type { AiClient } from "../types";
import { SharingScreen } from "./SharingScreen";
import { aiClient, CODEX, disclosure, target } from "./testRecords";

const READS = [
  "sharing_clients",
  "accounts_list",
  "sharing_history",
  "contacts_list",
  "categories_list",
  "sharing_bridge_problem",
];

function mount(start: AiClient[], more: Record<string, FakeAnswer> = {}) {
  const state = { clients: start };
  const core = fakeCore({
    sharing_clients: () => state.clients,
    accounts_list: () => [{ id: "a", label: "Current", bank: null, account_number: null, currency: "EUR", documents: 1 }],
    sharing_history: ({ clientId }) => [disclosure({ id: `h-${String(clientId)}`, summary: `taken by ${String(clientId)}` })],
    contacts_list: () => [],
    categories_list: () => [],
    sharing_bridge_problem: () => null,
    connect_targets: () => [target(), CODEX()],
    sharing_disconnect: ({ clientId }) => {
      state.clients = state.clients.filter((c) => c.id !== clientId);
      return null;
    },
    ...more,
  });
  const onError = vi.fn();
  render(<SharingScreen onError={onError} />);
  return { core, onError, state };
}

const picks = () => within(screen.getByRole("navigation", { name: "Your AIs" }));
const reads = (core: ReturnType<typeof fakeCore>) => core.calls.map((c) => c.cmd).filter((c) => READS.includes(c));

describe("SharingScreen", () => {
  it("reads everything one command after the other, the history of the shown AI with no limit", async () => {
    const { core } = mount([aiClient()]);
    await screen.findByRole("heading", { name: "Claude" });
    await waitFor(() => expect(reads(core)).toEqual(READS));
    expect(core.calls.find((c) => c.cmd === "sharing_history")?.args).toEqual({ clientId: "c1", limit: null });
  });

  it("stops at the first failure and shows its sentence", async () => {
    const { core, onError } = mount([aiClient()], {
      accounts_list: () => {
        throw "database is busy";
      },
    });
    await waitFor(() => expect(onError).toHaveBeenCalledWith("database is busy"));
    expect(reads(core)).toEqual(["sharing_clients", "accounts_list"]);
    expect(await screen.findByRole("heading", { name: "Claude" })).toBeInTheDocument();
  });

  it("shows the empty state, then the AI that connects while it is shown", async () => {
    const { core, state } = mount([]);
    expect(await screen.findByText("No AI connected yet")).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Connect an AI" })).toBeInTheDocument();
    state.clients = [aiClient()];
    act(() => core.emit("data://changed", ["sharing"]));
    expect(await screen.findByRole("heading", { name: "Claude" })).toBeInTheDocument();
    expect(picks().getByRole("button", { name: /^Claude/ })).toHaveAttribute("aria-current", "true");
  });

  it("lists each AI with its level", async () => {
    mount([
      aiClient({ id: "c1", name: "Claude" }, { tier: "summaries", status: "expired", duration: "days_7" }),
      aiClient({ id: "c2", name: "ChatGPT" }, { tier: "nothing", status: "expired", duration: "days_7" }),
    ]);
    await screen.findByRole("heading", { name: "Claude" });
    expect(picks().getByRole("button", { name: "Claude Monthly summaries, ran out" })).toBeInTheDocument();
    expect(picks().getByRole("button", { name: "ChatGPT Nothing" })).toBeInTheDocument();
  });

  it("cuts a long self-chosen name in the middle of its list entry, whole in the title and the heading", async () => {
    const name = "Longname" + "x".repeat(91) + "Z";
    mount([aiClient({ id: "c1", name })]);
    await screen.findByRole("heading", { name });
    const pick = picks().getAllByRole("button")[0];
    expect(pick.textContent).toBe(`${name}Monthly summaries`);
    expect(pick.querySelector(".sharing__pick-name [title]")).toHaveAttribute("title", name);
    expect(pick.querySelector(".file-name__tail")?.textContent).toMatch(/xZ$/);
  });

  it("picks another AI and reads its history", async () => {
    mount([aiClient({ id: "c1" }), aiClient({ id: "c2", name: "ChatGPT" })]);
    await screen.findByRole("heading", { name: "Claude" });
    await userEvent.click(picks().getByRole("button", { name: /^ChatGPT/ }));
    expect(await screen.findByRole("heading", { name: "ChatGPT" })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("tab", { name: /What it took/ }));
    expect(await screen.findByText(/taken by c2/)).toBeInTheDocument();
  });

  it("saves a grant and draws the core's reply", async () => {
    const { core } = mount([aiClient()], {
      sharing_set_grant: (args) => aiClient({}, { tier: "real", share_categories: true, status: String(args.duration) === "ask" ? "asks_each_time" : "in_effect" }),
    });
    await screen.findByRole("heading", { name: "Claude" });
    await userEvent.click(screen.getByRole("radio", { name: /^Transactions, real names/ }));
    expect(core.calls.find((c) => c.cmd === "sharing_set_grant")?.args).toEqual({
      clientId: "c1",
      tier: "real",
      allAccounts: true,
      accountIds: [],
      window: null,
      duration: "until_off",
      shareCategories: true,
    });
    await waitFor(() =>
      expect(screen.getByRole("radio", { name: /^Transactions, real names/ })).toHaveAttribute("aria-checked", "true"),
    );
  });

  it("shows a refused save in the banner and keeps the grant drawn", async () => {
    const { onError } = mount([aiClient()], {
      sharing_set_grant: () => {
        throw "this AI has no permissions row";
      },
    });
    await screen.findByRole("heading", { name: "Claude" });
    await userEvent.click(screen.getByRole("radio", { name: /^Nothing/ }));
    await waitFor(() => expect(onError).toHaveBeenCalledWith("this AI has no permissions row"));
    expect(screen.getByRole("radio", { name: /^Monthly summaries/ })).toHaveAttribute("aria-checked", "true");
  });

  async function cutOff(name: string) {
    await userEvent.click(screen.getByRole("button", { name: "Cut it off" }));
    await userEvent.click(within(screen.getByRole("dialog", { name: `Cut off ${name}?` })).getByRole("button", { name: "Cut it off" }));
  }

  it("cutting off the only AI shows the notice, then the empty state", async () => {
    const { core } = mount([aiClient()]);
    await screen.findByRole("heading", { name: "Claude" });
    await cutOff("Claude");
    expect(core.calls.find((c) => c.cmd === "sharing_disconnect")?.args).toEqual({ clientId: "c1" });
    expect(await screen.findByRole("heading", { name: "Claude is cut off" })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Got it" }));
    expect(await screen.findByText("No AI connected yet")).toBeInTheDocument();
  });

  it("cutting off one of several shows the notice beside the others, none current; Got it shows the first", async () => {
    mount([aiClient({ id: "c1" }), aiClient({ id: "c2", name: "ChatGPT" })]);
    await screen.findByRole("heading", { name: "Claude" });
    await userEvent.click(picks().getByRole("button", { name: /^ChatGPT/ }));
    await screen.findByRole("heading", { name: "ChatGPT" });
    await cutOff("ChatGPT");
    expect(await screen.findByRole("heading", { name: "ChatGPT is cut off" })).toBeInTheDocument();
    await waitFor(() => expect(picks().queryByRole("button", { name: /^ChatGPT/ })).toBeNull());
    for (const b of picks().getAllByRole("button")) expect(b).toHaveAttribute("aria-current", "false");
    await userEvent.click(screen.getByRole("button", { name: "Got it" }));
    expect(await screen.findByRole("heading", { name: "Claude" })).toBeInTheDocument();
  });

  it("warns when no AI can reach Quillomere", async () => {
    mount([], {
      sharing_bridge_problem: () =>
        "Another copy of Quillomere already has the connection. Close the other window and restart this one.",
    });
    await waitFor(() => expect(document.querySelector(".notice--danger")).not.toBeNull());
    expect(document.querySelector(".notice--danger strong")).toHaveTextContent("No AI can reach Quillomere.");
    expect(document.querySelector(".notice--danger")).toHaveTextContent(
      "No AI can reach Quillomere. Another copy of Quillomere already has the connection. Close the other window and restart this one. Until this is fixed, nothing below has any effect.",
    );
  });

  it("opens the connect panel from the list and an AI from it", async () => {
    mount([aiClient({ id: "c1" }, { tier: "nothing" })], { connect_targets: () => [target({ added: true }), CODEX()] });
    await screen.findByRole("heading", { name: "Claude" });
    await userEvent.click(picks().getByRole("button", { name: "Connect another AI" }));
    expect(picks().getByRole("button", { name: "Connect another AI" })).toHaveAttribute("aria-current", "true");
    await userEvent.click(await screen.findByRole("button", { name: "Choose what it can see" }));
    expect(await screen.findByRole("heading", { name: "Claude" })).toBeInTheDocument();
  });

  it("shows the shared-as names every AI sees, with their nicknames, or how to make the first", async () => {
    const contact = { id: "k1", name: "Contact 1", nickname: "power company", lines: [], uses: 3, rules: [], exceptions: [] };
    mount([aiClient({ id: "c1" })], { contacts_list: () => [contact] });
    await screen.findByRole("heading", { name: "Claude" });
    await userEvent.click(picks().getByRole("button", { name: /Shared as/ }));
    expect(picks().getByRole("button", { name: /Shared as/ })).toHaveAttribute("aria-current", "true");
    expect(await screen.findByRole("heading", { name: "The shared-as names every AI sees instead" })).toBeInTheDocument();
    expect(screen.getByText("Contact 1")).toBeInTheDocument();
    expect(screen.getByDisplayValue("power company")).toBeInTheDocument();
  });

  it("says how to make a first shared-as name when there is none", async () => {
    mount([aiClient({ id: "c1" })]);
    await screen.findByRole("heading", { name: "Claude" });
    await userEvent.click(picks().getByRole("button", { name: /Shared as/ }));
    expect(
      await screen.findByText(/No shared-as names yet, so an AI sees no names at all\./),
    ).toBeInTheDocument();
  });
});

