import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { App } from "./App";
import { fakeCore, type FakeAnswer } from "./testing/fakeCore";
import { QUIET_SHELL } from "./testing/quietShell";
import { LOCKED_SENTENCE } from "./sentences";
import { stateStrings } from "./testing/reactState";
import type { VaultState } from "./types";

const NOT_CHOSEN = {
  chosen: false,
  proposed: "/home/a/Documents/Quillomere",
  cloud_provider: null,
  missing: false,
  records: false,
  holds_none: false,
};
const CHOSEN = { ...NOT_CHOSEN, chosen: true };
const OPEN: VaultState = { protected: false, unlocked: true, waiting: null };
const LOCKED: VaultState = { protected: true, unlocked: false, waiting: null };

// The stores' loads answer empty, so the shell has something to show.
const QUIET: Record<string, FakeAnswer> = {
  ...QUIET_SHELL,
  reminders_list: () => [],
};

describe("the gate", () => {
  it("shows only the opening frame until both answers have arrived", async () => {
    let answerVault: (v: unknown) => void = () => {};
    const core = fakeCore({
      ...QUIET,
      library_first_run: () => NOT_CHOSEN,
      vault_state: () => new Promise((r) => (answerVault = r)),
    });
    const { container } = render(<App />);
    await waitFor(() => expect(container.firstElementChild).toHaveClass("opening"));
    expect(container.firstElementChild?.childElementCount).toBe(0);
    expect(core.calls).toEqual(
      expect.arrayContaining([
        { cmd: "library_first_run", args: {} },
        { cmd: "vault_state", args: {} },
      ]),
    );
    await act(async () => answerVault(OPEN));
    expect(await screen.findByRole("heading", { name: "Where should your documents live?" })).toBeInTheDocument();
  });

  it.each([
    ["library_first_run", "The settings file could not be read."],
    ["vault_state", "The records could not be checked."],
  ])("says why nothing shows when %s fails at start and asks again on Try again", async (failing, sentence) => {
    let fails = true;
    const answer = (value: unknown) => () => {
      if (fails) throw sentence;
      return value;
    };
    const core = fakeCore({
      ...QUIET,
      library_first_run: () => CHOSEN,
      vault_state: () => OPEN,
      [failing]: answer(failing === "vault_state" ? OPEN : CHOSEN),
    });
    const { container } = render(<App />);
    expect(await screen.findByRole("alert")).toHaveTextContent(sentence);
    expect(screen.getByRole("heading", { name: "Quillomere could not open" })).toBeInTheDocument();
    fails = false;
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByRole("heading", { name: "Quillomere" })).toBeInTheDocument();
    // Only the failed question is asked again, and its sentence does not linger in the banner.
    expect(core.calls.filter((c) => c.cmd === failing)).toHaveLength(2);
    expect(core.calls.filter((c) => c.cmd !== failing && /^(library_first_run|vault_state)$/.test(c.cmd))).toHaveLength(1);
    expect(container.querySelector(".main__banner")).toBeNull();
  });

  it("shows the unlock screen for locked records even when no library is chosen", async () => {
    fakeCore({ ...QUIET, library_first_run: () => NOT_CHOSEN, vault_state: () => LOCKED });
    render(<App />);
    expect(await screen.findByRole("heading", { name: "Quillomere is locked" })).toBeInTheDocument();
    expect(screen.queryByRole("navigation")).toBeNull();
  });

  it("after unlocking records whose library folder was forgotten, asks where it is and offers no new passphrase", async () => {
    let state = LOCKED;
    let first = { ...NOT_CHOSEN, records: true };
    const core = fakeCore({
      ...QUIET,
      library_first_run: () => first,
      vault_state: () => state,
      vault_unlock: () => {
        state = { protected: true, unlocked: true, waiting: null };
        return null;
      },
      library_choose_root: () => {
        first = { ...first, chosen: true };
        return null;
      },
    });
    render(<App />);
    await userEvent.type(await screen.findByLabelText("Passphrase"), "right one{Enter}");
    expect(await screen.findByRole("heading", { name: "Where is your library folder?" })).toBeInTheDocument();
    expect(screen.queryByText(/Set a passphrase|Encrypt my records/)).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Use this folder" }));
    expect(await screen.findByRole("heading", { name: "Quillomere" })).toBeInTheDocument();
    expect(core.calls.some((c) => c.cmd === "vault_protect")).toBe(false);
  });

  it("asks where a missing library folder is, and leaves no stale sentence once it is found", async () => {
    const missing = "Quillomere cannot find your library folder at /mnt/usb/Quillomere.";
    let first = { ...CHOSEN, proposed: "/mnt/usb/Quillomere", missing: true, records: true };
    let found = false;
    fakeCore({
      ...QUIET,
      library_first_run: () => first,
      vault_state: () => OPEN,
      library_list_files: () => {
        if (!found) throw missing;
        return [];
      },
      library_choose_root: () => {
        found = true;
        first = { ...first, missing: false };
        return null;
      },
    });
    const { container } = render(<App />);
    expect(await screen.findByRole("heading", { name: "Your library folder is missing" })).toBeInTheDocument();
    expect(screen.queryByRole("navigation")).toBeNull();
    // The screen itself says what the failed load said; it is not repeated.
    expect(screen.queryByRole("alert")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Start an empty one there" }));
    expect(await screen.findByRole("heading", { name: "Quillomere" })).toBeInTheDocument();
    expect(container.querySelector(".main__banner")).toBeNull();
  });

  it("asks about a library folder that holds none of the records' files, until the person takes it anyway", async () => {
    const core = fakeCore({
      ...QUIET,
      // The folder holds none of them however often it is asked.
      library_first_run: () => ({ ...CHOSEN, records: true, holds_none: true, proposed: "/home/a/Library" }),
      vault_state: () => OPEN,
      library_choose_root: () => null,
    });
    render(<App />);
    expect(await screen.findByRole("heading", { name: "Your documents are not in your library folder" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Choose where it is now" })).toBeEnabled();
    await userEvent.click(screen.getByRole("button", { name: "Use it anyway" }));
    expect(await screen.findByRole("heading", { name: "Quillomere" })).toBeInTheDocument();
    await waitFor(() => expect(core.calls.filter((c) => c.cmd === "library_first_run").length).toBeGreaterThan(1));
    expect(screen.getByRole("heading", { name: "Quillomere" })).toBeInTheDocument();
  });

  it("asks again once the records are open whether the library folder holds their files", async () => {
    let state = LOCKED;
    fakeCore({
      ...QUIET,
      // Locked records cannot tell; open ones can.
      library_first_run: () => ({ ...CHOSEN, records: true, holds_none: state.unlocked }),
      vault_state: () => state,
      vault_unlock: () => {
        state = { protected: true, unlocked: true, waiting: null };
        return null;
      },
    });
    render(<App />);
    await userEvent.type(await screen.findByLabelText("Passphrase"), "right one{Enter}");
    expect(await screen.findByRole("heading", { name: "Your documents are not in your library folder" })).toBeInTheDocument();
  });

  it("leaves a sentence said before the records locked behind once they are open again", async () => {
    let state = OPEN;
    let failures = 1;
    const core = fakeCore({
      ...QUIET,
      library_first_run: () => CHOSEN,
      vault_state: () => state,
      reminders_list: () => {
        if (failures-- > 0) throw "The reminders could not be read.";
        return [];
      },
      vault_unlock: () => {
        state = OPEN;
        return null;
      },
    });
    const { container } = render(<App />);
    await waitFor(() => expect(container.querySelector(".main__banner[role=alert]")).toHaveTextContent("The reminders could not be read."));
    state = LOCKED;
    act(() => core.emit("data://changed", ["lock"]));
    await userEvent.type(await screen.findByLabelText("Passphrase"), "right one{Enter}");
    expect(await screen.findByRole("heading", { name: "Quillomere" })).toBeInTheDocument();
    expect(container.querySelector(".main__banner[role=alert]")).toBeNull();
  });

  it("after unlocking shows the shell on home and sends one idle touch", async () => {
    let state = LOCKED;
    const core = fakeCore({
      ...QUIET,
      library_first_run: () => CHOSEN,
      vault_state: () => state,
      vault_unlock: () => {
        state = { protected: true, unlocked: true, waiting: null };
        return null;
      },
    });
    const { container } = render(<App />);
    await userEvent.type(await screen.findByLabelText("Passphrase"), "right one{Enter}");
    expect(await screen.findByRole("heading", { name: "Quillomere" })).toBeInTheDocument();
    // The passphrase left with its screen: no field and no component state holds it.
    for (const input of container.querySelectorAll("input")) expect(input.value).not.toContain("right one");
    expect(stateStrings(container).filter((s) => s.includes("right one"))).toEqual([]);
    expect(screen.getByRole("button", { name: "Home" })).toHaveAttribute("aria-current", "true");
    await waitFor(() => expect(core.calls.filter((c) => c.cmd === "idle_touch")).toHaveLength(1));
  });

  it("goes from the unlock screen back to it when the lock topic says so", async () => {
    let state = OPEN;
    const core = fakeCore({ ...QUIET, library_first_run: () => CHOSEN, vault_state: () => state });
    render(<App />);
    await screen.findByRole("heading", { name: "Quillomere" });
    state = { protected: true, unlocked: false, waiting: 4 };
    act(() => core.emit("data://changed", ["lock", "files"]));
    expect(await screen.findByRole("button", { name: "Wait 4s" })).toBeDisabled();
  });

  it("never shows the locked sentence in the banner", async () => {
    fakeCore({
      ...QUIET,
      library_first_run: () => CHOSEN,
      vault_state: () => OPEN,
      library_list_files: () => {
        throw LOCKED_SENTENCE;
      },
    });
    const { container } = render(<App />);
    await screen.findByRole("heading", { name: "Quillomere" });
    await waitFor(() => expect(container.querySelector(".main__banner")).toBeNull());
  });
});

describe("the rail", () => {
  it("lights the entry of the view and cycles the theme back to system", async () => {
    fakeCore({ ...QUIET, library_first_run: () => CHOSEN, vault_state: () => OPEN });
    render(<App />);
    await screen.findByRole("heading", { name: "Quillomere" });
    await userEvent.click(screen.getByRole("button", { name: "Help" }));
    expect(screen.getByRole("heading", { name: "Help" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Help" })).toHaveAttribute("aria-current", "true");
    expect(screen.getByRole("button", { name: "Home" })).toHaveAttribute("aria-current", "false");
    for (const next of ["light", "dark", "system"]) {
      await userEvent.click(screen.getByRole("button", { name: /^Theme: / }));
      expect(screen.getByRole("button", { name: `Theme: ${next}` })).toBeInTheDocument();
    }
    expect(document.documentElement.hasAttribute("data-theme")).toBe(false);
  });

  it("shows a failure of the first run in the banner once the shell shows", async () => {
    let first = NOT_CHOSEN;
    fakeCore({
      ...QUIET,
      library_first_run: () => first,
      vault_state: () => OPEN,
      library_choose_root: () => {
        first = CHOSEN;
        return null;
      },
      "plugin:dialog|open": () => {
        throw "the dialog could not open";
      },
      vault_suggest: () => "a-b-c-d-e",
    });
    const { container } = render(<App />);
    await userEvent.click(await screen.findByRole("button", { name: "Choose a different folder" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("the dialog could not open");
    await userEvent.click(screen.getByRole("button", { name: "Use this folder" }));
    await userEvent.click(await screen.findByRole("button", { name: "I'll do this later" }));
    await userEvent.click(await screen.findByRole("button", { name: "Not now" }));
    await screen.findByRole("heading", { name: "Quillomere" });
    expect(container.querySelector(".main__banner")).toHaveTextContent("the dialog could not open");
  });
});
