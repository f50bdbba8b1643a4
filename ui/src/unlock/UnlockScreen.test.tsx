import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeCore } from "../testing/fakeCore";
import { UnlockScreen } from "./UnlockScreen";

const WRONG = "That passphrase does not open this vault.";

afterEach(() => vi.useRealTimers());

describe("UnlockScreen", () => {
  it("keeps Unlock disabled while the field is empty, so Enter sends nothing", async () => {
    const core = fakeCore({ vault_unlock: () => null });
    render(<UnlockScreen onUnlocked={() => {}} />);
    const button = screen.getByRole("button", { name: "Unlock" });
    expect(button).toBeDisabled();
    await userEvent.type(screen.getByLabelText("Passphrase"), "{Enter}");
    expect(core.calls).toEqual([]);
  });

  it("shows the vault's sentence and counts the wait down to Unlock", async () => {
    const core = fakeCore({
      vault_unlock: () => {
        throw WRONG;
      },
      vault_state: () => ({ protected: true, unlocked: false, waiting: 2 }),
    });
    const unlocked = vi.fn();
    render(<UnlockScreen onUnlocked={unlocked} />);
    await userEvent.type(screen.getByLabelText("Passphrase"), "wrong{Enter}");
    expect(await screen.findByText(WRONG)).toBeInTheDocument();
    expect(await screen.findByRole("button", { name: "Wait 2s" })).toBeDisabled();
    expect(screen.getByLabelText("Passphrase")).toHaveValue("wrong");
    expect(await screen.findByRole("button", { name: "Wait 1s" }, { timeout: 1500 })).toBeDisabled();
    expect(await screen.findByRole("button", { name: "Unlock" }, { timeout: 1500 })).toBeEnabled();
    expect(core.calls.map((c) => c.cmd)).toEqual(["vault_unlock", "vault_state"]);
    expect(unlocked).not.toHaveBeenCalled();
  });

  it("starts with the remaining wait of an earlier run", () => {
    fakeCore({});
    render(<UnlockScreen waiting={5} onUnlocked={() => {}} />);
    expect(screen.getByRole("button", { name: "Wait 5s" })).toBeDisabled();
  });

  it("ignores a second submit while the first runs", async () => {
    let answer: () => void = () => {};
    const core = fakeCore({ vault_unlock: () => new Promise<null>((r) => (answer = () => r(null))) });
    const unlocked = vi.fn();
    render(<UnlockScreen onUnlocked={unlocked} />);
    const field = screen.getByLabelText("Passphrase");
    await userEvent.type(field, "right");
    const form = field.closest("form")!;
    act(() => {
      form.requestSubmit();
      form.requestSubmit();
    });
    expect(await screen.findByRole("button", { name: "Opening…" })).toBeDisabled();
    await act(async () => answer());
    await waitFor(() => expect(unlocked).toHaveBeenCalledTimes(1));
    expect(core.calls.filter((c) => c.cmd === "vault_unlock")).toEqual([
      { cmd: "vault_unlock", args: { passphrase: "right" } },
    ]);
  });

  it("opens with the recovery key and keeps the passphrase typed when switching back", async () => {
    const core = fakeCore({
      vault_unlock_with_recovery: () => {
        throw "that recovery key has a character that is not part of one";
      },
      vault_state: () => ({ protected: true, unlocked: false, waiting: null }),
    });
    render(<UnlockScreen onUnlocked={() => {}} />);
    await userEvent.type(screen.getByLabelText("Passphrase"), "half typed");
    await userEvent.click(screen.getByRole("button", { name: "I have forgotten my passphrase" }));
    expect(screen.getByText(/Spaces, dashes and capitals do not matter/)).toBeInTheDocument();
    await userEvent.type(screen.getByLabelText("Recovery key"), "abcde-!{Enter}");
    expect(await screen.findByText("that recovery key has a character that is not part of one")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Unlock" })).toBeEnabled();
    expect(core.calls[0]).toEqual({ cmd: "vault_unlock_with_recovery", args: { recovery: "abcde-!" } });
    await userEvent.click(screen.getByRole("button", { name: "Use my passphrase instead" }));
    expect(screen.getByLabelText("Passphrase")).toHaveValue("half typed");
    expect(screen.queryByText(/not part of one/)).toBeNull();
  });
});
