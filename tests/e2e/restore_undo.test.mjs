// End to end: the ways back from a restore, driven through the Backup section
// of Settings in the real window, on a real protected library.
//   - A restore stops part-way (the test build puts a folder where a file is
//     about to go, right after the first file moved). The undo is prepared
//     and cancelled, the program restarted: the start finishes the restore,
//     says so on the unlock screen and above the views, keeps the undo copy,
//     and the undo then brings back every file as it was.
//   - A restore of a backup made on another computer brings that computer's
//     passphrase. Its undo asks for the passphrase from before the restore,
//     refuses the one now in force with the backup's sentence, says in its
//     plan that the passphrase comes back, and its notice says what happened.
//   - A later action's notices replace the earlier ones.
//   - A note written after a restore is not lost by its undo: the plan says
//     it goes to the trash first, the notice that it is there, and it is.
//   - So is a note whose name (81 CJK characters, 246 bytes) does not fit
//     beside the trash's stamp: the library is as it was before the restore.
// Each of these screens is shot in both themes at 1280×800 and 960×640.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { button, problems, screens, shootScreen, waitForHeading, WATCH } from "./page_checks.mjs";
import { call, folders, invoke, startSession, waitFor } from "./session.mjs";

const mine = "orchard copper lantern velvet harbour";
const theirs = "meadow quartz pillow cinder almanac";
const wrongForThisBackup =
  "That passphrase does not open this backup. Try the passphrase you had when it was made, or your recovery key.";

const dialogTitle = (driver) =>
  driver.executeScript(`const d = document.querySelector("dialog[open] .dialog__title"); return d ? d.textContent : null;`);
const waitForDialog = (driver, title) => waitFor(async () => (await dialogTitle(driver)) === title, `the dialog "${title}"`);
const waitForNoDialog = (driver) =>
  waitFor(() => driver.executeScript(`return !document.querySelector("dialog[open]")`), "the dialog to close", 60000);
const dialogTexts = (driver) =>
  driver.executeScript(
    `return [...document.querySelectorAll("dialog[open] .dialog__body p, dialog[open] .dialog__body .notice__body")].map((p) => p.textContent)`,
  );
const sectionNotices = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll(".main__body .notice__body")].map((n) => n.textContent)`);
const bannerText = (driver) =>
  driver.executeScript(`const n = document.querySelector(".main__banner .notice__body"); return n ? n.textContent : null;`);
const waitForNotice = (driver, start) =>
  waitFor(async () => (await sectionNotices(driver)).find((t) => t.startsWith(start)), `a notice beginning "${start}"`, 60000);

async function passphraseField(driver) {
  return waitFor(async () => {
    const found = await driver.findElements({
      xpath: `//label[span[@class='field__label' and normalize-space()='Passphrase']]//input`,
    });
    for (const f of found) if (await f.isDisplayed()) return f;
    return null;
  }, "the passphrase field");
}

async function openSettings(driver) {
  await (await driver.findElement({ xpath: `//nav[@class='rail']//button[.//span[normalize-space()='Settings']]` })).click();
  await waitForHeading(driver, "Settings");
}

// Opens the undo's secret dialog and, once typed, its plan.
async function prepareUndo(driver, secret) {
  await (await button(driver, "Undo the last restore")).click();
  await waitForDialog(driver, "Undo the last restore");
  await (await passphraseField(driver)).sendKeys(secret);
  await (await button(driver, "Continue")).click();
}

// Chooses `source` in the native dialog, types the secret and waits for the plan.
async function prepareRestore(driver, source, secret) {
  await call(driver, "automation_dialog_answer", { value: source });
  await (await button(driver, "Restore from a backup")).click();
  await waitForDialog(driver, "Restore from a backup");
  await (await passphraseField(driver)).sendKeys(secret);
  await (await button(driver, "Continue")).click();
  await waitForDialog(driver, "Restore this backup?");
}

// Takes the plan the open dialog shows, waits for the notice beginning
// `start` and for the dialog to close; answers the notice.
async function confirmRestore(driver, start) {
  await (await button(driver, "Restore")).click();
  const notice = await waitForNotice(driver, start);
  await waitForNoDialog(driver);
  return notice;
}

// Restores `source`, made with the passphrase `mine`.
async function restoreFrom(driver, source) {
  await prepareRestore(driver, source, mine);
  await confirmRestore(driver, "Restored. Your library is as it was on ");
}

// Undoes the last restore, after which one file was added: its plan and its
// notice say that file goes to the trash. The plan is shot as `planShot`
// when one is named.
async function undoWithOneFileTrashed(driver, planShot) {
  await prepareUndo(driver, mine);
  await waitForDialog(driver, "Restore this backup?");
  assert.deepEqual(await dialogTexts(driver), [
    "Your library goes back to how it was just before your last restore.",
    "One file you added or changed since that restore goes to the trash first, where you can put it back.",
  ]);
  if (planShot) await shootScreen(driver, planShot);
  assert.equal(
    await confirmRestore(driver, "Undone."),
    "Undone. Your library is as it was before the restore. One file you added or changed since that restore is " +
      "in the trash, where you can put it back.",
  );
}

const read = (path) => readFileSync(path, "utf8");

// Every file of the library by its path, the trash and the staging left out.
function libraryFiles(root, below = "") {
  const out = {};
  for (const entry of readdirSync(join(root, below), { withFileTypes: true })) {
    const relative = below === "" ? entry.name : `${below}/${entry.name}`;
    if (relative === ".trash" || relative === ".restoring") continue;
    if (entry.isDirectory()) Object.assign(out, libraryFiles(root, relative));
    else out[relative] = read(join(root, relative));
  }
  return out;
}

// Shoots the Settings screen from its Backup section, where the notices are.
async function shootBackup(driver, screen) {
  await driver.executeScript(
    `[...document.querySelectorAll("section")].find((s) => s.querySelector("h2")?.textContent === "Backup")
       .setAttribute("data-shot", "backup")`,
  );
  await shootScreen(driver, screen, "[data-shot=backup]");
}

describe("the ways back from a restore", () => {
  let f;
  let session;
  let library;
  let backups;

  // A fresh run of the program on the same folders, unlocked through its
  // unlock screen; answers the start notice the unlock screen showed.
  async function restart() {
    await session.stop();
    session = await startSession(f.env);
    const { driver } = session;
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    await driver.executeScript(WATCH);
    await waitForHeading(driver, "Quillomere is locked");
    const onUnlock = await waitFor(
      () => driver.executeScript(`const n = document.querySelector(".opening__panel .notice__body"); return n && n.textContent;`),
      "the unlock screen's notice",
    ).catch(() => null);
    if (onUnlock !== null) await shootScreen(driver, "restore-at-start-unlock");
    await (await passphraseField(driver)).sendKeys(mine);
    await (await button(driver, "Unlock")).click();
    await waitForHeading(driver, "Quillomere");
    return onUnlock;
  }

  before(async () => {
    f = folders();
    library = join(f.root, "library");
    backups = join(f.root, "backups");
    mkdirSync(join(library, "docs"), { recursive: true });
    mkdirSync(backups, { recursive: true });
    mkdirSync(screens, { recursive: true });
    writeFileSync(join(library, "a.txt"), "from the backup");
    writeFileSync(join(library, "docs", "s.pdf"), "from the backup");
    session = await startSession(f.env);
    const { driver } = session;
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    await call(driver, "library_choose_root", { path: library });
    await call(driver, "vault_protect", { passphrase: mine });
    await driver.navigate().refresh();
    await driver.executeScript(WATCH);
    await waitForHeading(driver, "Quillomere");
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("keeps the way back when a prepared undo is cancelled, and tells of the restore finished at start", async () => {
    let { driver } = session;
    const backup = join(backups, "before.quilbackup");
    await call(driver, "backup_make", { destination: backup, secret: mine, recovery: false });
    writeFileSync(join(library, "a.txt"), "today");
    writeFileSync(join(library, "docs", "s.pdf"), "today");
    writeFileSync(join(library, "added.txt"), "today");

    // The restore stops right after its first move.
    await call(driver, "automation_restore_obstacle", { step: "moved a.txt", path: join(library, "docs", "s.pdf") });
    await openSettings(driver);
    await prepareRestore(driver, backup, mine);
    await (await button(driver, "Restore")).click();
    await waitFor(async () => (await dialogTexts(driver)).some((t) => t.startsWith("The restore stopped part-way.")), "the stop");
    await (await button(driver, "Cancel")).click();
    await waitForNoDialog(driver);
    assert.equal(read(join(library, "a.txt")), "from the backup", "the first move was done");

    // The folder is cleared away; the undo is prepared, then cancelled.
    rmSync(join(library, "docs", "s.pdf"), { recursive: true });
    await prepareUndo(driver, mine);
    await waitForDialog(driver, "Restore this backup?");
    await (await button(driver, "Cancel")).click();
    await waitForNoDialog(driver);
    assert.ok(existsSync(join(f.appData, "restore.json")), "the plan still waits");
    assert.equal(read(join(library, ".restoring", "docs", "s.pdf")), "from the backup", "with its staged file");
    assert.ok(existsSync(join(f.appData, "before-restore.quilbackup")), "and the undo copy stays");

    // The next start finishes the restore and says so, before and after the unlock.
    const onUnlock = await restart();
    driver = session.driver;
    assert.match(onUnlock ?? "", /^A restore had not finished when Quillomere last closed, and it was finished as Quillomere started\./);
    const banner = await waitFor(() => bannerText(driver), "the start notice above the views");
    assert.match(banner, /Your library is as it was on .+\. To go back to how things were before it, use Undo the last restore in Settings → Backup before you close Quillomere\.$/);
    assert.equal(existsSync(join(f.appData, "restore.json")), false);
    assert.equal(read(join(library, "docs", "s.pdf")), "from the backup");
    assert.equal(typeof (await call(driver, "backup_undo_copy")), "string", "the way back stays for this run");
    await shootScreen(driver, "restore-finished-at-start");
    await (await button(driver, "Dismiss")).click();
    assert.equal(await bannerText(driver), null);

    // The undo brings back every file as it was.
    await openSettings(driver);
    await prepareUndo(driver, mine);
    await waitForDialog(driver, "Restore this backup?");
    await (await button(driver, "Restore")).click();
    await waitForNotice(driver, "Undone. Your library is as it was before the restore.");
    assert.equal(read(join(library, "a.txt")), "today");
    assert.equal(read(join(library, "docs", "s.pdf")), "today");
    assert.equal(read(join(library, "added.txt")), "today");
    assert.equal(await call(driver, "backup_undo_copy"), null);
    assert.deepEqual(await problems(driver), []);
  });

  it("undoes a restore that brought another computer's passphrase, saying which passphrase opens it", async () => {
    // The other computer: its own folders, library and passphrase.
    const other = folders();
    const elsewhere = join(backups, "elsewhere.quilbackup");
    try {
      const there = await startSession(other.env);
      const theirLibrary = join(other.root, "library");
      mkdirSync(theirLibrary);
      writeFileSync(join(theirLibrary, "theirs.txt"), "from the other computer");
      await call(there.driver, "library_choose_root", { path: theirLibrary });
      await call(there.driver, "vault_protect", { passphrase: theirs });
      await call(there.driver, "backup_make", { destination: elsewhere, secret: theirs, recovery: false });
      await there.stop();
    } finally {
      rmSync(other.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    }

    const { driver } = session;
    await prepareRestore(driver, elsewhere, theirs);
    await (await button(driver, "Restore")).click();
    await waitForNotice(driver, "Restored. Your library is as it was on ");
    assert.equal(read(join(library, "theirs.txt")), "from the other computer");
    assert.equal((await invoke(driver, "vault_verify", { passphrase: theirs })).ok, true, "their passphrase is in force");

    // The undo asks for the passphrase from before the restore.
    await (await button(driver, "Undo the last restore")).click();
    await waitForDialog(driver, "Undo the last restore");
    const lead = (await dialogTexts(driver))[0];
    assert.equal(
      lead,
      "This puts back how things were just before your last restore, with the passphrase you had then. Type the " +
        "passphrase you used before that restore, or use the recovery key you had then.",
    );
    await shootScreen(driver, "backup-undo-dialog");
    await (await passphraseField(driver)).sendKeys(theirs);
    await (await button(driver, "Continue")).click();
    await waitFor(async () => (await dialogTexts(driver)).includes(wrongForThisBackup), "the refusal of the passphrase in force");
    const field = await passphraseField(driver);
    await field.clear();
    await field.sendKeys(mine);
    await (await button(driver, "Continue")).click();
    await waitForDialog(driver, "Restore this backup?");
    assert.deepEqual(await dialogTexts(driver), [
      "Your library goes back to how it was just before your last restore.",
      "Quillomere will then open again with the passphrase and recovery key you used before that restore.",
    ]);
    await shootScreen(driver, "backup-undo-plan");
    assert.equal(
      await confirmRestore(driver, "Undone."),
      "Undone. Your library is as it was before the restore. Quillomere opens again with the passphrase and " +
        "recovery key you used before that restore.",
    );
    assert.equal(existsSync(join(library, "theirs.txt")), false);
    assert.equal((await invoke(driver, "vault_verify", { passphrase: mine })).ok, true, "the passphrase from before is back");
    await shootBackup(driver, "backup-undone-passphrase-back");

    // The next action's notices take the place of the last one's.
    const again = join(backups, "after-undo.quilbackup");
    await call(driver, "automation_dialog_answer", { value: again });
    await (await button(driver, "Back up now")).click();
    await waitForDialog(driver, "Back up everything");
    await (await passphraseField(driver)).sendKeys(mine);
    await (await button(driver, "Back up")).click();
    await waitForNotice(driver, "Backed up to ");
    await waitForNoDialog(driver);
    assert.deepEqual((await sectionNotices(driver)).filter((t) => t.startsWith("Undone.")), []);
    await shootBackup(driver, "backup-after-two-actions");
    assert.deepEqual(await problems(driver), []);
  });

  it("puts a note written after a restore in the trash when the restore is undone, and says so", async () => {
    const { driver } = session;
    const backup = join(backups, "for-the-note.quilbackup");
    await call(driver, "backup_make", { destination: backup, secret: mine, recovery: false });
    await restoreFrom(driver, backup);

    const note = await call(driver, "library_new_note", { title: "After the restore" });
    await call(driver, "library_write_text", { relative: note, contents: "# After the restore\n\nWritten after it.\n" });

    await undoWithOneFileTrashed(driver, "backup-undo-plan-trash");
    await shootBackup(driver, "backup-undone-trash");

    assert.equal(existsSync(join(library, note)), false);
    const trashed = readdirSync(join(library, ".trash")).filter((n) => n.endsWith(`__${note}`));
    assert.equal(trashed.length, 1, "the note is in the trash");
    assert.equal(read(join(library, ".trash", trashed[0])), "# After the restore\n\nWritten after it.\n");
    const listed = await call(driver, "library_trash_list");
    assert.ok(listed.some((e) => e.original_name === note), "and the trash lists it");
    assert.deepEqual(await problems(driver), []);
  });

  it("puts a note with an 81-character CJK name in the trash when the restore is undone", async () => {
    const { driver } = session;
    const backup = join(backups, "for-the-long-note.quilbackup");
    await call(driver, "backup_make", { destination: backup, secret: mine, recovery: false });
    writeFileSync(join(library, "a.txt"), "changed before the restore");
    const before = libraryFiles(library);
    await restoreFrom(driver, backup);
    assert.notDeepEqual(libraryFiles(library), before, "the restore changed the library");

    const stem = "账".repeat(81);
    const made = await call(driver, "library_new_note", { title: "Long name" });
    const note = await call(driver, "library_rename", { relative: made, newStem: stem });
    assert.equal(note, `${stem}.md`);
    assert.equal(Buffer.byteLength(note), 246);
    await call(driver, "library_write_text", { relative: note, contents: "# Long name\n\nWritten after the restore.\n" });

    await undoWithOneFileTrashed(driver);
    await shootBackup(driver, "backup-undone-long-name");

    assert.deepEqual(libraryFiles(library), before, "the library is as it was before the restore");
    const listed = await call(driver, "library_trash_list");
    const entry = listed.find((e) => e.original_name === note);
    assert.ok(entry, "the trash lists the note under its own name");
    assert.equal(read(join(library, ".trash", entry.id)), "# Long name\n\nWritten after the restore.\n");
    assert.equal(existsSync(join(f.appData, "restore.json")), false, "no plan is left waiting");
    assert.deepEqual(await problems(driver), []);
  });
});
