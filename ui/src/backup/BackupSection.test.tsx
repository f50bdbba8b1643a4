import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { NOT_A_BACKUP_SENTENCE } from "../sentences";
import { openDialog } from "../testing/dialogs";
import { fakeCore, type FakeAnswer } from "../testing/fakeCore";
import type { BackupReport, VaultState } from "../types";
import { BackupSection } from "./BackupSection";
import {
  appliedText,
  backupFileName,
  backupMoment,
  backupSummary,
  leftOutText,
  missingText,
  restoreAtStartText,
  restorePlanLines,
  undoLead,
} from "./backupTexts";

const PROTECTED: VaultState = { protected: true, unlocked: true, waiting: null };
const REPORT: BackupReport = {
  made_at: "2026-03-04T09:05:00Z",
  app_version: "0.6.0",
  schema_version: 8,
  device: "desk",
  documents: 3,
  files: 12,
  in_trash: 0,
  missing: [],
  bytes: 100,
  left_out: [],
};

describe("backup texts", () => {
  it.each([
    [{ documents: 3, files: 12, in_trash: 0 }, "3 documents and 12 files."],
    [{ documents: 3, files: 12, in_trash: 2 }, "3 documents, 12 files and 2 in the trash."],
    [{ documents: 1, files: 1, in_trash: 1 }, "1 document, 1 file and 1 in the trash."],
  ])("summarises %o as %s", (report, text) => expect(backupSummary(report)).toBe(text));

  it("names a backup after the local moment, in the remembered folder with its separator", () => {
    const now = new Date(2026, 0, 5, 7, 3);
    expect(backupFileName(now, null)).toBe("Quillomere-2026-01-05-0703.quilbackup");
    expect(backupFileName(now, "/media/usb")).toBe("/media/usb/Quillomere-2026-01-05-0703.quilbackup");
    expect(backupFileName(now, "D:\\Backups")).toBe("D:\\Backups\\Quillomere-2026-01-05-0703.quilbackup");
  });

  it("shows a text that is no date unchanged", () => {
    expect(backupMoment("yesterday-ish")).toBe("yesterday-ish");
    const moment = backupMoment("2026-03-04T09:05:00Z");
    expect(moment).toMatch(/2026 at /);
    expect(moment).toContain("March");
  });

  it.each([
    [{ undo: true, database_only: false, adopt: false }, ["Your library goes back to how it was just before your last restore."]],
    [
      { undo: true, database_only: false, adopt: false, to_trash: 1 },
      [
        "Your library goes back to how it was just before your last restore.",
        "One file you added or changed since that restore goes to the trash first, where you can put it back.",
      ],
    ],
    [
      { undo: true, database_only: false, adopt: true, to_trash: 3 },
      [
        "Your library goes back to how it was just before your last restore.",
        "3 files you added or changed since that restore go to the trash first, where you can put them back.",
        "Quillomere will then open again with the passphrase and recovery key you used before that restore.",
      ],
    ],
    [
      { undo: true, database_only: false, adopt: true },
      [
        "Your library goes back to how it was just before your last restore.",
        "Quillomere will then open again with the passphrase and recovery key you used before that restore.",
      ],
    ],
    [
      { undo: false, database_only: true, adopt: false },
      [
        expect.stringMatching(/^Your records go back to how they were on .+\. Any changes after that point will be undone\.$/),
        "You can undo this until you close Quillomere.",
      ],
    ],
    [
      { undo: false, database_only: false, adopt: true },
      [
        expect.stringMatching(/^Your library goes back to how it was on .+\. Any changes after that point will be undone\.$/),
        "Quillomere will then open with this backup's passphrase and recovery key.",
        "You can undo this until you close Quillomere.",
      ],
    ],
  ])("plans %o", (flags, lines) =>
    expect(restorePlanLines({ made_at: REPORT.made_at, to_trash: 0, ...flags })).toEqual(lines),
  );

  it.each([
    [true, "This puts back how things were just before your last restore. Type your passphrase."],
    [
      false,
      "This puts back how things were just before your last restore, with the passphrase you had then. Type the passphrase you used before that restore, or use the recovery key you had then.",
    ],
  ])("asks for the passphrase that opens the undo copy (the one in force: %s)", (currentLock, lead) =>
    expect(undoLead(currentLock)).toBe(lead),
  );

  it.each([
    [{ undo: true, adopted: false }, "Undone. Your library is as it was before the restore."],
    [
      { undo: true, adopted: false, trashed: 2 },
      "Undone. Your library is as it was before the restore. 2 files you added or changed since that restore are in the trash, where you can put them back.",
    ],
    [
      { undo: true, adopted: true },
      "Undone. Your library is as it was before the restore. Quillomere opens again with the passphrase and recovery key you used before that restore.",
    ],
    [
      { undo: false, adopted: true },
      expect.stringMatching(
        /^Restored\. Your library is as it was on .+\. Quillomere now opens with the passphrase and recovery key from this backup\. To choose a new passphrase, use Settings → Passphrase\.$/,
      ),
    ],
  ])("words what %o did", (flags, text) =>
    expect(appliedText({ made_at: REPORT.made_at, trashed: 0, ...flags })).toEqual(text),
  );

  const FOUND = { outcome: "finished", made_at: REPORT.made_at, undo: false, adopted: false, partly: false, error: null, trashed: 0 } as const;
  it.each([
    [
      { ...FOUND, adopted: true },
      true,
      /^A restore had not finished when Quillomere last closed, and it was finished as Quillomere started\. Your library is as it was on .+ at .+\. Quillomere now opens with the passphrase and recovery key from that backup\. To go back to how things were before it, use Undo the last restore in Settings → Backup before you close Quillomere\.$/,
    ],
    [
      { ...FOUND, undo: true, adopted: true },
      true,
      /^The undo of your last restore had not finished when Quillomere last closed, and it was finished as Quillomere started\. Your library is as it was before that restore\. Quillomere opens again with the passphrase and recovery key you used before that restore\.$/,
    ],
    [
      { ...FOUND, undo: true, trashed: 1 },
      true,
      /^The undo of your last restore had not finished when Quillomere last closed, and it was finished as Quillomere started\. Your library is as it was before that restore\. One file you added or changed since that restore is in the trash, where you can put it back\.$/,
    ],
    [
      { ...FOUND, outcome: "unfinished", error: "could not finish the restore: Permission denied" },
      true,
      /^A restore stopped part-way, and it still could not finish as Quillomere started \(could not finish the restore: Permission denied\)\. Quillomere tries again each time it starts\. To go back to how things were before it, use Undo the last restore in Settings → Backup\.$/,
    ],
    [
      { ...FOUND, outcome: "unfinished", undo: true, trashed: 1, error: "could not finish the restore: the backup has a file \"t.txt\" where the library now has a folder" },
      true,
      /^The undo of your last restore stopped part-way, and it still could not finish as Quillomere started \(could not finish the restore: the backup has a file "t\.txt" where the library now has a folder\)\. Quillomere tries again each time it starts\. One file you added or changed since that restore is in the trash, where you can put it back\. To go back to how things were before it, use Undo the last restore in Settings → Backup\.$/,
    ],
    [
      { ...FOUND, outcome: "stopped" },
      true,
      /^Quillomere closed while a restore was under way, before anything changed, so nothing was restored\.$/,
    ],
    [
      { ...FOUND, outcome: "stopped", undo: true, partly: true },
      true,
      /^Quillomere closed while it was undoing a restore that had stopped part-way, so your library is still partly restored\. To go back to how things were before that restore, use Undo the last restore in Settings → Backup\.$/,
    ],
    [
      { ...FOUND, outcome: "stopped", error: "The backup has a folder \"docs\" where your library now has a file, so nothing was restored. Move or rename it, then restore again." },
      false,
      /^A restore could not finish as Quillomere started\. The backup has a folder "docs"/,
    ],
  ] as const)("says at start what became of %o", (found, undoCopy, text) =>
    expect(restoreAtStartText(found, undoCopy)).toMatch(text),
  );

  it("speaks of one missing file or of several", () => {
    expect(missingText(["a.pdf"])).toBe("One file was removed while the backup was being made, so it is not in it: a.pdf");
    expect(missingText(["a.pdf", "b/c.pdf"])).toBe(
      "2 files were removed while the backup was being made, so they are not in it: a.pdf, b/c.pdf",
    );
  });

  it("names the files whose names are not valid text", () => {
    expect(leftOutText(["caf\\xE9.pdf"])).toBe(
      "One file could not go into the backup because its name is not valid text: caf\\xE9.pdf. Rename it in your library folder, then back up again.",
    );
    expect(leftOutText(["a\\xFF", "b/c\\xFE.pdf"])).toBe(
      "2 files could not go into the backup because their names are not valid text: a\\xFF, b/c\\xFE.pdf. Rename them in your library folder, then back up again.",
    );
  });
});

function setup(answers: Record<string, FakeAnswer>, props: Partial<Parameters<typeof BackupSection>[0]> = {}) {
  const core = fakeCore({ backup_undo_copy: () => null, backup_restore_cancel: () => null, ...answers });
  const onLockChanged = vi.fn();
  const onFreshDone = vi.fn();
  const user = userEvent.setup();
  const view = render(
    <BackupSection lock={PROTECTED} fresh={null} onFreshDone={onFreshDone} onLockChanged={onLockChanged} {...props} />,
  );
  return { core, user, onLockChanged, onFreshDone, ...view };
}

describe("BackupSection", () => {
  it("asks for a passphrase first when the records are not protected", async () => {
    const { user } = setup({}, { lock: { protected: false, unlocked: true, waiting: null } });
    await user.click(screen.getByRole("button", { name: "Back up now" }));
    expect(within(await openDialog()).getByText("Set a passphrase first")).toBeInTheDocument();
  });

  it("makes a backup with the typed secret, shows Backing up… while it runs, and remembers the folder", async () => {
    let finish: (r: BackupReport) => void = () => {};
    const saves: unknown[] = [];
    const { core, user } = setup({
      "plugin:dialog|save": (args) => {
        saves.push(args.options);
        return "/media/usb/mine.quilbackup";
      },
      backup_make: () => new Promise((r) => (finish = r)),
    });
    await user.click(screen.getByRole("button", { name: "Back up now" }));
    expect(saves[0]).toMatchObject({ title: "Save a backup of everything", filters: [{ name: "Quillomere backup", extensions: ["quilbackup"] }] });
    const dialog = await openDialog();
    expect(within(dialog).getByText("Back up everything")).toBeInTheDocument();
    await user.type(within(dialog).getByLabelText("Passphrase"), "my secret words{Enter}");
    const working = within(dialog).getByRole("button", { name: "Backing up…" });
    expect(working).toBeDisabled();
    expect(within(dialog).getByText("This can take a few minutes for a large library.")).toBeInTheDocument();
    await act(async () => finish({ ...REPORT, missing: ["gone.pdf"], left_out: ["caf\\xE9.pdf"] }));
    expect(core.calls.find((c) => c.cmd === "backup_make")!.args).toEqual({
      destination: "/media/usb/mine.quilbackup",
      secret: "my secret words",
      recovery: false,
    });
    expect(screen.getByText(/^Backed up to/).textContent).toBe("Backed up to /media/usb/mine.quilbackup. 3 documents and 12 files.");
    // The outcome is announced: politely when made, as an alert for what went wrong.
    expect(screen.getByText(/^Backed up to/).closest('[role="status"]')).toHaveAttribute("aria-live", "polite");
    expect(screen.getByText(/^One file was removed/).closest('[role="alert"]')).not.toBeNull();
    expect(screen.getByText(/^One file was removed/)).toBeInTheDocument();
    expect(screen.getByText(/^One file could not go into the backup/).textContent).toContain("caf\\xE9.pdf");
    expect(localStorage.getItem("backup.lastFolder")).toBe("/media/usb");

    await user.click(screen.getByRole("button", { name: "Back up now" }));
    expect((saves[1] as { defaultPath: string }).defaultPath).toMatch(/^\/media\/usb\/Quillomere-\d{4}-\d{2}-\d{2}-\d{4}\.quilbackup$/);
  });

  it("keeps a refused secret's dialog open with the sentence, and sends the recovery key as such", async () => {
    let tries = 0;
    const { core, user } = setup({
      "plugin:dialog|save": () => "/b/x.quilbackup",
      backup_make: () => {
        tries += 1;
        if (tries === 1) throw "Save the backup outside your library folder. A backup inside the folder it protects is lost with it.";
        return REPORT;
      },
    });
    await user.click(screen.getByRole("button", { name: "Back up now" }));
    const dialog = await openDialog();
    await user.type(within(dialog).getByLabelText("Passphrase"), "pw{Enter}");
    expect(await within(dialog).findByText(/^Save the backup outside/)).toBeInTheDocument();
    await user.click(within(dialog).getByRole("button", { name: "Use my recovery key instead" }));
    await user.type(within(dialog).getByLabelText("Recovery key"), "ABCDE{Enter}");
    await screen.findByText(/^Backed up to/);
    expect(core.calls.filter((c) => c.cmd === "backup_make")[1].args).toMatchObject({ secret: "ABCDE", recovery: true });
  });

  it("shows a file that is no backup as the section's error when checking, but restores it as an older backup", async () => {
    const { core, user } = setup({
      "plugin:dialog|open": () => "/old/records.db",
      backup_inspect: () => {
        throw NOT_A_BACKUP_SENTENCE;
      },
      backup_restore_prepare: () => ({ made_at: "2025-01-01T00:00:00Z", database_only: true, undo: false, adopt: false }),
    });
    await user.click(screen.getByRole("button", { name: "Check a backup" }));
    expect(await screen.findByText(NOT_A_BACKUP_SENTENCE)).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Restore from a backup" }));
    const dialog = await openDialog();
    expect(within(dialog).getByText("This looks like an older backup that holds your records only. Type your passphrase.")).toBeInTheDocument();
    expect(screen.queryByText(NOT_A_BACKUP_SENTENCE)).toBeNull();
    await user.type(within(dialog).getByLabelText("Passphrase"), "pw{Enter}");
    expect(await screen.findByText(/^Your records go back to how they were on/)).toBeInTheDocument();
    expect(core.calls.find((c) => c.cmd === "plugin:dialog|open")!.args.options).toMatchObject({
      filters: [
        { name: "Quillomere backup", extensions: ["quilbackup"] },
      ],
    });
  });

  it("restores in two steps, shows Restoring… while applying, then the result and the undo", async () => {
    let undoCopy: string | null = null;
    let finish: (r: unknown) => void = () => {};
    const { core, user, onLockChanged } = setup({
      backup_undo_copy: () => undoCopy,
      "plugin:dialog|open": () => "/b/x.quilbackup",
      backup_inspect: () => ({ made_at: REPORT.made_at, app_version: "0.6.0", current_lock: false }),
      backup_restore_prepare: () => ({ made_at: REPORT.made_at, database_only: false, undo: false, adopt: true }),
      backup_restore_apply: () => new Promise((r) => (finish = r)),
    });
    await user.click(screen.getByRole("button", { name: "Restore from a backup" }));
    const secret = await openDialog();
    expect(within(secret).getByText(/^Made on .*2026 at .+\. Type the passphrase you had then, or use your recovery key\.$/)).toBeInTheDocument();
    await user.type(within(secret).getByLabelText("Passphrase"), "pw{Enter}");
    const plan = await screen.findByText("Restore this backup?");
    const planDialog = plan.closest("dialog")!;
    expect(within(planDialog).getByText("Quillomere will then open with this backup's passphrase and recovery key.")).toBeInTheDocument();
    await user.click(within(planDialog).getByRole("button", { name: "Restore" }));
    expect(within(planDialog).getByRole("button", { name: "Restoring…" })).toBeDisabled();
    expect(within(planDialog).getByRole("button", { name: "Cancel" })).toBeDisabled();
    // Escape while restoring leaves the dialog open.
    fireEvent.keyDown(planDialog, { key: "Escape" });
    expect(screen.getByText("Restore this backup?").closest("dialog")).toHaveAttribute("open");
    undoCopy = "/data/undo.quilbackup";
    await act(async () => finish({ made_at: REPORT.made_at, undo: false, adopted: true }));
    expect(screen.getByText(/^Restored\. Your library is as it was on /).textContent).toMatch(
      /Quillomere now opens with the passphrase and recovery key from this backup\. To choose a new passphrase, use Settings → Passphrase\.$/,
    );
    expect(onLockChanged).toHaveBeenCalled();
    expect(await screen.findByRole("button", { name: "Undo the last restore" })).toBeInTheDocument();
    expect(core.calls.some((c) => c.cmd === "backup_restore_cancel")).toBe(false);
  });

  it("keeps the plan when applying fails, and cancels the prepared restore on Escape", async () => {
    const { core, user } = setup({
      "plugin:dialog|open": () => "/b/x.quilbackup",
      backup_inspect: () => ({ made_at: REPORT.made_at, app_version: "0.6.0", current_lock: true }),
      backup_restore_prepare: () => ({ made_at: REPORT.made_at, database_only: false, undo: false, adopt: false }),
      backup_restore_apply: () => {
        throw "Nothing is waiting to be restored. Choose the backup again.";
      },
    });
    await user.click(screen.getByRole("button", { name: "Restore from a backup" }));
    await user.type(within(await openDialog()).getByLabelText("Passphrase"), "pw{Enter}");
    const planDialog = (await screen.findByText("Restore this backup?")).closest("dialog")!;
    await user.click(within(planDialog).getByRole("button", { name: "Restore" }));
    expect(await within(planDialog).findByText("Nothing is waiting to be restored. Choose the backup again.")).toBeInTheDocument();
    fireEvent.keyDown(planDialog, { key: "Escape" });
    expect(planDialog).not.toHaveAttribute("open");
    expect(core.calls.filter((c) => c.cmd === "backup_restore_cancel")).toHaveLength(1);
  });

  it("undoes the last restore from the undo copy with its own words", async () => {
    const { core, user } = setup({
      backup_undo_copy: () => "/data/undo.quilbackup",
      backup_inspect: () => ({ made_at: REPORT.made_at, app_version: "0.6.0", current_lock: true }),
      backup_restore_prepare: () => ({ made_at: REPORT.made_at, database_only: false, undo: true, adopt: false }),
      backup_restore_apply: () => ({ made_at: REPORT.made_at, undo: true, adopted: false }),
    });
    await user.click(await screen.findByRole("button", { name: "Undo the last restore" }));
    const secret = await openDialog();
    expect(within(secret).getByText("Undo the last restore")).toBeInTheDocument();
    await user.type(within(secret).getByLabelText("Passphrase"), "pw{Enter}");
    const planDialog = (await screen.findByText("Restore this backup?")).closest("dialog")!;
    expect(within(planDialog).getByText("Your library goes back to how it was just before your last restore.")).toBeInTheDocument();
    await user.click(within(planDialog).getByRole("button", { name: "Restore" }));
    expect(await screen.findByText("Undone. Your library is as it was before the restore.")).toBeInTheDocument();
    expect(core.calls.find((c) => c.cmd === "backup_restore_prepare")!.args.source).toBe("/data/undo.quilbackup");
  });

  it("says before and after an undo how many later files go to the trash", async () => {
    const { user } = setup({
      backup_undo_copy: () => "/data/undo.quilbackup",
      backup_inspect: () => ({ made_at: REPORT.made_at, app_version: "0.6.0", current_lock: true }),
      backup_restore_prepare: () => ({ made_at: REPORT.made_at, database_only: false, undo: true, adopt: false, to_trash: 2 }),
      backup_restore_apply: () => ({ made_at: REPORT.made_at, undo: true, adopted: false, trashed: 2 }),
    });
    await user.click(await screen.findByRole("button", { name: "Undo the last restore" }));
    const secret = await openDialog();
    await user.type(within(secret).getByLabelText("Passphrase"), "pw{Enter}");
    const planDialog = (await screen.findByText("Restore this backup?")).closest("dialog")!;
    expect(
      within(planDialog).getByText("2 files you added or changed since that restore go to the trash first, where you can put them back."),
    ).toBeInTheDocument();
    await user.click(within(planDialog).getByRole("button", { name: "Restore" }));
    expect(
      await screen.findByText(
        "Undone. Your library is as it was before the restore. 2 files you added or changed since that restore are in the trash, where you can put them back.",
      ),
    ).toBeInTheDocument();
  });

  it("undoes a restore that brought another computer's passphrase, saying which one opens it and that it comes back", async () => {
    const { user, onLockChanged } = setup({
      backup_undo_copy: () => "/data/undo.quilbackup",
      backup_inspect: () => ({ made_at: REPORT.made_at, app_version: "0.6.0", current_lock: false }),
      backup_restore_prepare: () => ({ made_at: REPORT.made_at, database_only: false, undo: true, adopt: true }),
      backup_restore_apply: () => ({ made_at: REPORT.made_at, undo: true, adopted: true }),
    });
    await user.click(await screen.findByRole("button", { name: "Undo the last restore" }));
    const secret = await openDialog();
    expect(within(secret).getByText(/, with the passphrase you had then\. Type the passphrase you used before that restore, or use the recovery key you had then\.$/)).toBeInTheDocument();
    expect(within(secret).queryByText(/Type your passphrase/)).toBeNull();
    await user.type(within(secret).getByLabelText("Passphrase"), "pw{Enter}");
    const planDialog = (await screen.findByText("Restore this backup?")).closest("dialog")!;
    expect(
      within(planDialog).getByText("Quillomere will then open again with the passphrase and recovery key you used before that restore."),
    ).toBeInTheDocument();
    await user.click(within(planDialog).getByRole("button", { name: "Restore" }));
    const notice = await screen.findByText(/^Undone\./);
    expect(notice.textContent).toBe(
      "Undone. Your library is as it was before the restore. Quillomere opens again with the passphrase and recovery key you used before that restore.",
    );
    expect(notice.textContent).not.toContain("from this backup");
    expect(onLockChanged).toHaveBeenCalled();
  });

  it("replaces the notices of one action with those of the next", async () => {
    const { user } = setup({
      backup_undo_copy: () => "/data/undo.quilbackup",
      "plugin:dialog|save": () => "/b/x.quilbackup",
      "plugin:dialog|open": () => "/b/pipe",
      backup_make: () => ({ ...REPORT, missing: ["gone.pdf"] }),
      backup_inspect: (args) => {
        if (args.source === "/b/pipe") throw "could not open that file: it is not a regular file";
        return { made_at: REPORT.made_at, app_version: "0.6.0", current_lock: true };
      },
      backup_restore_prepare: () => ({ made_at: REPORT.made_at, database_only: false, undo: true, adopt: false }),
      backup_restore_apply: () => ({ made_at: REPORT.made_at, undo: true, adopted: false }),
    });
    await user.click(await screen.findByRole("button", { name: "Undo the last restore" }));
    await user.type(within(await openDialog()).getByLabelText("Passphrase"), "pw{Enter}");
    const planDialog = (await screen.findByText("Restore this backup?")).closest("dialog")!;
    await user.click(within(planDialog).getByRole("button", { name: "Restore" }));
    await screen.findByText(/^Undone\./);

    await user.click(screen.getByRole("button", { name: "Back up now" }));
    await user.type(within(await openDialog()).getByLabelText("Passphrase"), "pw{Enter}");
    await screen.findByText(/^Backed up to/);
    expect(screen.queryByText(/^Undone\./)).toBeNull();
    expect(screen.getByText(/^One file was removed/)).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Check a backup" }));
    expect(await screen.findByText("could not open that file: it is not a regular file")).toBeInTheDocument();
    expect(screen.queryByText(/^Backed up to/)).toBeNull();
    expect(screen.queryByText(/^One file was removed/)).toBeNull();
  });

  it("after a passphrase change backs up with the new passphrase without asking for it", async () => {
    const { core, user, onFreshDone } = setup(
      { "plugin:dialog|save": () => "/b/fresh.quilbackup", backup_make: () => REPORT },
      { fresh: "the new passphrase" },
    );
    const offer = (await screen.findByText("Make a fresh backup now?")).closest("dialog")!;
    await user.click(within(offer).getByRole("button", { name: "Back up now" }));
    expect((await screen.findByText(/^Backed up to/)).textContent).toMatch(/^Backed up to \/b\/fresh\.quilbackup\./);
    expect(core.calls.find((c) => c.cmd === "backup_make")!.args).toEqual({
      destination: "/b/fresh.quilbackup",
      secret: "the new passphrase",
      recovery: false,
    });
    expect(onFreshDone).toHaveBeenCalledTimes(1);
  });

  it("drops the fresh-backup offer with Not now", async () => {
    const { core, user, onFreshDone } = setup({}, { fresh: "the new passphrase" });
    const offer = (await screen.findByText("Make a fresh backup now?")).closest("dialog")!;
    await user.click(within(offer).getByRole("button", { name: "Not now" }));
    expect(onFreshDone).toHaveBeenCalledTimes(1);
    expect(core.calls.some((c) => c.cmd === "backup_make")).toBe(false);
  });
});
