import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { App } from "../App";
import { fakeCore, type FakeAnswer } from "../testing/fakeCore";
import { QUIET_SHELL } from "../testing/quietShell";
import type { AskEvent } from "../types";

const FIRST_RUN = { chosen: false, proposed: "/home/a/Documents/Quillomere", cloud_provider: null };

// The stores' loads answer empty, so the shell has something to show.
const QUIET: Record<string, FakeAnswer> = {
  ...QUIET_SHELL,
  vault_state: () => ({ protected: false, unlocked: true, waiting: null }),
  sharing_clients: () => [],
  accounts_list: () => [],
  contacts_list: () => [],
  categories_list: () => [],
  sharing_bridge_problem: () => null,
  connect_targets: () => [],
};

const QUESTION: AskEvent = {
  id: "q1",
  ai: "Claude",
  program: null,
  wants: "your monthly summaries",
  within: "every account, all dates",
  deadline_ms: Date.now() + 40_000,
};

describe("the consent question in the App", () => {
  it("is shown over whatever view is open", async () => {
    const core = fakeCore({ ...QUIET, library_first_run: () => ({ ...FIRST_RUN, chosen: true }) });
    render(<App />);
    await userEvent.click(await screen.findByRole("button", { name: "Sharing" }));
    expect(await screen.findByText("No AI connected yet")).toBeInTheDocument();
    act(() => core.emit("sharing://asked", QUESTION));
    expect(await screen.findByRole("dialog", { name: "Claude wants your monthly summaries" })).toBeInTheDocument();
  });

  it("is never seen while the first-run screens are shown", async () => {
    const core = fakeCore({ ...QUIET, library_first_run: () => FIRST_RUN });
    render(<App />);
    await screen.findByRole("heading", { name: "Where should your documents live?" });
    // Long enough for any subscription to be confirmed, so the check is not passed by an event sent too early.
    await act(async () => {});
    act(() => core.emit("sharing://asked", QUESTION));
    expect(document.querySelector("dialog[open]")).toBeNull();
  });
});
