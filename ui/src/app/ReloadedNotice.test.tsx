// After its page's process ended, the window loads the page again with the
// reason in its address: the page shows the core's lock state as at any start,
// and says once, until dismissed, that it was reloaded and what may be lost.
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { App } from "../App";
import { fakeCore } from "../testing/fakeCore";
import { QUIET_SHELL } from "../testing/quietShell";
import type { VaultState } from "../types";
import { reloadReason, resetReloadedNotice } from "./ReloadedNotice";

const CHOSEN = { chosen: true, proposed: "/home/a/Documents/Quillomere", cloud_provider: null };
const OPEN: VaultState = { protected: false, unlocked: true, waiting: null };
const LOCKED: VaultState = { protected: true, unlocked: false, waiting: null };
const CRASHED =
  "The window had to be reloaded because its page crashed. " +
  "A note's text typed in the last seconds before it was saved may not have been kept.";

function at(search: string) {
  window.history.replaceState(null, "", `/${search}`);
}

describe("the reload notice", () => {
  beforeEach(resetReloadedNotice);
  afterEach(() => at(""));

  it.each([
    ["?reloaded=crashed", "crashed"],
    ["?reloaded=memory", "memory"],
    ["?reloaded=other", null],
    ["", null],
  ])("reads the reason of %s", (search, reason) => {
    expect(reloadReason(search)).toBe(reason);
  });

  it("shows on the unlock screen when the core holds the records locked", async () => {
    at("?reloaded=crashed");
    fakeCore({ ...QUIET_SHELL, reminders_list: () => [], library_first_run: () => CHOSEN, vault_state: () => LOCKED });
    render(<App />);
    expect(await screen.findByRole("heading", { name: "Quillomere is locked" })).toBeInTheDocument();
    expect(screen.getByRole("status")).toHaveTextContent(CRASHED);
  });

  it("shows above the views when the records are open, and goes when dismissed", async () => {
    at("?reloaded=memory");
    fakeCore({ ...QUIET_SHELL, reminders_list: () => [], library_first_run: () => CHOSEN, vault_state: () => OPEN });
    render(<App />);
    const notice = await screen.findByText(/its page ran out of memory/);
    expect(notice).toHaveTextContent("A note's text typed in the last seconds before it was saved may not have been kept.");
    await userEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByText(/had to be reloaded/)).not.toBeInTheDocument();
  });

  it("says nothing at an ordinary start", async () => {
    fakeCore({ ...QUIET_SHELL, reminders_list: () => [], library_first_run: () => CHOSEN, vault_state: () => OPEN });
    render(<App />);
    expect(await screen.findByRole("heading", { name: "Quillomere" })).toBeInTheDocument();
    expect(screen.queryByText(/had to be reloaded/)).not.toBeInTheDocument();
  });
});
