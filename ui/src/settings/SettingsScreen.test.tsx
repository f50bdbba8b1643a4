import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { openDialog } from "../testing/dialogs";
import { fakeCore, type FakeAnswer } from "../testing/fakeCore";
import type { VaultState } from "../types";
import { moveTargetOf, SettingsScreen, updateNoteLines } from "./SettingsScreen";

describe("moveTargetOf", () => {
  it.each([
    ["/home/me/Quillomere", "/mnt/disk", "/mnt/disk/Quillomere"],
    ["/home/me/Papers/", "/mnt", "/mnt/Papers"],
    ["C:\\Users\\me\\Quillomere", "D:\\Safe", "D:\\Safe\\Quillomere"],
    ["/", "/mnt", "/mnt/Quillomere"],
  ])("moves %s into %s as %s", (current, chosen, target) => expect(moveTargetOf(current, chosen)).toBe(target));
});

describe("updateNoteLines", () => {
  it.each([
    ["- Faster imports\r\n- Fixed the trash\n", ["Faster imports", "Fixed the trash"]],
    ["  • one\n\n * two \n three", ["one", "two", "three"]],
    [null, []],
  ])("reads %j as %j", (notes, lines) => expect(updateNoteLines(notes)).toEqual(lines));
});

const PROTECTED: VaultState = { protected: true, unlocked: true, waiting: null };

function setup(answers: Record<string, FakeAnswer> = {}) {
  const core = fakeCore({
    vault_state: () => PROTECTED,
    library_root: () => ({ path: "/home/me/Quillomere", cloud_provider: null }),
    db_info: () => ({ path: "/home/me/.local/share/q/quillomere.db", schema_version: 8, documents: 1 }),
    app_about: () => ({ version: "0.6.0" }),
    idle_setting: () => ({ minutes: 30 }),
    idle_set: () => null,
    backup_undo_copy: () => null,
    ...answers,
  });
  const onError = vi.fn();
  const onLibraryMoved = vi.fn();
  const user = userEvent.setup();
  render(
    <SettingsScreen onError={onError} onLibraryMoved={onLibraryMoved} onOpenLicenses={() => {}} onOpenActivity={() => {}} />,
  );
  return { core, onError, onLibraryMoved, user };
}

describe("SettingsScreen", () => {
  it("shows the folder, the storage line with its singular, the version and the auto-lock time", async () => {
    setup();
    expect(await screen.findByText("/home/me/Quillomere", { selector: ".main__body .path" })).toBeInTheDocument();
    expect(await screen.findByText("1 document · schema v8")).toBeInTheDocument();
    expect(await screen.findByText("Quillomere 0.6.0")).toBeInTheDocument();
    const select = await screen.findByRole("combobox", { name: "Auto-lock the app after" });
    await vi.waitFor(() => expect(select).toHaveValue("30"));
  });

  it("leaves out a document count the core could not take", async () => {
    setup({ db_info: () => ({ path: "/home/me/.local/share/q/quillomere.db", schema_version: 8, documents: null }) });
    expect(await screen.findByText("schema v8")).toBeInTheDocument();
    expect(screen.queryByText(/0 documents/)).toBeNull();
  });

  it("warns of a cloud folder naming the provider twice", async () => {
    setup({ library_root: () => ({ path: "/home/me/OneDrive/Quillomere", cloud_provider: "OneDrive" }) });
    const notice = await screen.findByText(/^This folder appears to be inside OneDrive/);
    expect(notice.textContent).toMatch(/move the folder somewhere outside OneDrive\.$/);
  });

  it("offers only Set a passphrase before there is one", async () => {
    setup({ vault_state: () => ({ protected: false, unlocked: true, waiting: null }) });
    expect(await screen.findByRole("button", { name: "Set a passphrase" })).toBeInTheDocument();
    expect(screen.queryByRole("combobox")).toBeNull();
  });

  it("sends a chosen auto-lock time and shows a failure in the section", async () => {
    const { core, user } = setup({
      idle_set: () => {
        throw "database is busy";
      },
    });
    const select = await screen.findByRole("combobox", { name: "Auto-lock the app after" });
    await user.selectOptions(select, "Never");
    expect(select).toHaveValue("0");
    expect(core.calls.find((c) => c.cmd === "idle_set")!.args).toEqual({ minutes: 0 });
    expect(await screen.findByText("database is busy")).toBeInTheDocument();
  });

  it("opens no dialog when the chosen folder is the library's own parent", async () => {
    const { core, user } = setup({ "plugin:dialog|open": () => "/home/me" });
    await user.click(await screen.findByRole("button", { name: "Move this folder" }));
    expect(core.calls.some((c) => c.cmd === "plugin:dialog|open")).toBe(true);
    expect(screen.getByText("Move your library?").closest("dialog")).not.toHaveAttribute("open");
  });

  it("moves the library after confirming, showing Moving… until it answers", async () => {
    let finish: () => void = () => {};
    let root = "/home/me/Quillomere";
    const { core, user, onLibraryMoved } = setup({
      "plugin:dialog|open": () => "/mnt/disk",
      library_root: () => ({ path: root, cloud_provider: null }),
      library_set_root: () =>
        new Promise<null>((r) => {
          finish = () => {
            root = "/mnt/disk/Quillomere";
            r(null);
          };
        }),
    });
    await user.click(await screen.findByRole("button", { name: "Move this folder" }));
    const dialog = await openDialog();
    expect(within(dialog).getByText("/mnt/disk/Quillomere")).toBeInTheDocument();
    await user.click(within(dialog).getByRole("button", { name: "Move" }));
    expect(within(dialog).getByRole("button", { name: "Moving…" })).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "Cancel" })).toBeDisabled();
    await act(async () => finish());
    expect(core.calls.find((c) => c.cmd === "library_set_root")!.args).toEqual({ newRoot: "/mnt/disk/Quillomere" });
    expect(onLibraryMoved).toHaveBeenCalled();
    expect(await screen.findByText("/mnt/disk/Quillomere", { selector: ".main__body .path" })).toBeInTheDocument();
  });

  it("lists the update's notes without their marks, and enables the install again after a failure", async () => {
    const { user, onError } = setup({
      updates_check: () => ({ state: "available", version: "0.7.0", notes: "- Faster imports\n- Fixed the trash" }),
      updates_install: () => {
        throw "the download did not match its signature";
      },
    });
    await user.click(await screen.findByRole("button", { name: "Check for updates" }));
    const bold = await screen.findByText("Quillomere 0.7.0 is available.");
    expect(bold.closest(".notice__body")!.textContent).toBe("Quillomere 0.7.0 is available.• Faster imports• Fixed the trash");
    await user.click(screen.getByRole("button", { name: "Download and restart" }));
    expect(onError).toHaveBeenCalledWith("the download did not match its signature");
    expect(screen.getByRole("button", { name: "Download and restart" })).toBeEnabled();
  });

  it("reads the folder, storage and version again when files change", async () => {
    const { core } = setup();
    await screen.findByText("Quillomere 0.6.0");
    const before = core.calls.filter((c) => c.cmd === "db_info").length;
    await act(async () => core.emit("data://changed", ["files"]));
    await vi.waitFor(() => expect(core.calls.filter((c) => c.cmd === "db_info").length).toBe(before + 1));
  });

  it.each([
    ["passphrase", "vault_verify", "vault_change_passphrase", { old: "old secret words", new: "" }],
    ["recovery", "vault_unlock_with_recovery", "vault_reset_passphrase", { recovery: "old secret words", new: "" }],
  ])("changes the passphrase after proving the %s, then offers a fresh backup", async (kind, proof, change, args) => {
    const { core, user } = setup({
      [proof]: () => null,
      [change]: () => null,
      vault_suggest: () => "alpha bravo charlie delta echo",
      vault_judge: () => null,
    });
    await user.click(await screen.findByRole("button", { name: "Change passphrase" }));
    let dialog = await openDialog();
    expect(within(dialog).getByText("Not so fast! Enter your current passphrase for this important access.")).toBeInTheDocument();
    if (kind === "recovery") await user.click(within(dialog).getByRole("button", { name: "I have forgotten my passphrase" }));
    await user.type(within(dialog).getByLabelText(kind === "recovery" ? "Recovery key" : "Passphrase"), "old secret words{Enter}");
    await screen.findByText("Change your passphrase");
    dialog = await openDialog();
    await vi.waitFor(() => expect(within(dialog).getByText("alpha bravo charlie delta echo")).toBeInTheDocument());
    await user.type(within(dialog).getByLabelText(/^Type it back/), "alpha bravo charlie delta echo");
    await user.click(within(dialog).getByRole("checkbox"));
    await user.click(within(dialog).getByRole("button", { name: "Change it" }));
    expect(await screen.findByText("Make a fresh backup now?")).toBeInTheDocument();
    expect(core.calls.find((c) => c.cmd === change)!.args).toEqual({ ...args, new: "alpha bravo charlie delta echo" });
  });

  it("shows a wrong passphrase inside the check dialog", async () => {
    const { user, onError } = setup({
      vault_verify: () => {
        throw "That passphrase is not right.";
      },
    });
    await user.click(await screen.findByRole("button", { name: "Change passphrase" }));
    const dialog = await openDialog();
    await user.type(within(dialog).getByLabelText("Passphrase"), "nope{Enter}");
    expect(await within(dialog).findByText("That passphrase is not right.")).toBeInTheDocument();
    expect(onError).not.toHaveBeenCalled();
  });
});
