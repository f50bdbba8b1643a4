// End to end: the Settings screen in the real window, on a real library of the
// tests' statements protected with a passphrase. The auto-lock time is chosen,
// the passphrase changed through its proof and setup dialogs, a backup made to
// a folder (the native dialogs answered by the test build's seam) and checked,
// a backup restored in two steps and the library found as it was, a prepared
// restore cancelled, the figures exported as CSV files, the activity log read
// newest first and the licence list searched. Long commands show their working
// label and stay disabled until they answer. Each screen is shot in both
// themes and checked with axe-core; the console stays free of errors.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { button, problems, screens, shoot, waitForHeading, WATCH } from "./page_checks.mjs";
import { call, folders, invoke, libraryWithPdfs, startSession, waitFor } from "./session.mjs";

const first = "orchard copper lantern velvet harbour";
const second = "meadow quartz pillow cinder almanac";

async function field(driver, label) {
  return waitFor(async () => {
    const found = await driver.findElements({
      xpath: `//dialog[@open]//label[span[@class='field__label' and normalize-space()=${JSON.stringify(label)}]]//input`,
    });
    return found[0] ?? null;
  }, `the field "${label}"`);
}

const dialogTitle = (driver) =>
  driver.executeScript(`const d = document.querySelector("dialog[open] .dialog__title"); return d ? d.textContent : null;`);
const waitForDialog = (driver, title) => waitFor(async () => (await dialogTitle(driver)) === title, `the dialog "${title}"`);
const waitForNoDialog = (driver) =>
  waitFor(() => driver.executeScript(`return !document.querySelector("dialog[open]")`), "the dialog to close");
const notices = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll(".main__body .notice__body")].map((n) => n.textContent)`);
const showLastNotice = (driver) =>
  driver.executeScript(`[...document.querySelectorAll(".main__body .notice")].pop()?.scrollIntoView({ block: "center" })`);
// The outcome of an action comes into the window's view by itself and is
// announced: the notice beginning `start` lies inside the window and inside
// a polite live region.
const noticeInView = (driver, start) =>
  waitFor(
    () =>
      driver.executeScript(
        `const n = [...document.querySelectorAll(".main__body .notice")].find((e) => e.textContent.startsWith(arguments[0]));
         if (!n) return false;
         const r = n.getBoundingClientRect();
         return r.top >= 0 && r.bottom <= window.innerHeight && n.closest('[role="status"][aria-live="polite"]') !== null;`,
        start,
      ),
    `the notice beginning "${start}" inside the window, in a live region`,
  );
const waitForNotice = (driver, start) =>
  waitFor(async () => (await notices(driver)).find((t) => t.startsWith(start)), `a notice beginning "${start}"`, 60000);

async function answerDialog(driver, value) {
  await call(driver, "automation_dialog_answer", { value });
}

// Clicks a dialog's button whose command runs for a while (a key is derived
// from the secret first) and checks that it reads its working label, disabled,
// the moment the click has been handled.
async function clickWorking(driver, text, working) {
  const b = await button(driver, text);
  await b.click();
  const state = await driver.executeScript("return { text: arguments[0].textContent, disabled: arguments[0].disabled }", b);
  assert.deepEqual(state, { text: working, disabled: true }, `"${text}" while its command runs`);
}

// Types a secret into the open secret dialog and submits it with its action.
async function giveSecret(driver, title, secret, action, working) {
  await waitForDialog(driver, title);
  await (await field(driver, "Passphrase")).sendKeys(secret);
  return clickWorking(driver, action, working);
}

async function openSettings(driver) {
  await (await driver.findElement({ xpath: `//nav[@class='rail']//button[.//span[normalize-space()='Settings']]` })).click();
  await waitForHeading(driver, "Settings");
}

const filesOf = async (driver) => (await call(driver, "library_list_files")).map((r) => r.path).sort();
// Each statement's path with its date, closing balance and proof.
const recordsOf = async (driver) =>
  (await call(driver, "documents_list"))
    .map((d) => ({ path: d.path, date: d.doc_date, closing: d.closing_balance, verified: d.verified }))
    .sort((a, b) => a.path.localeCompare(b.path));
describe("settings, backups, export, activity and licences", () => {
  let f;
  let session;
  let backups;
  let backupFile;
  let original;

  before(async () => {
    f = folders();
    backups = join(f.root, "backups");
    mkdirSync(backups, { recursive: true });
    mkdirSync(screens, { recursive: true });
    session = await startSession(f.env);
    const { driver } = session;
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    // Two statements read into records, so a restore has records to bring back.
    const { names } = await libraryWithPdfs(driver, f.root, ["march.pdf", "april.pdf"]);
    await call(driver, "queue_add", { paths: names });
    await waitFor(
      async () => {
        const listed = await call(driver, "documents_list");
        return listed.length === 2 && listed.every((d) => d.doc_type === "bank_statement" && d.verified);
      },
      "the reading queue to prove both statements",
      90000,
    );
    await call(driver, "vault_protect", { passphrase: first });
    // The page learns of the library and the vault from a fresh start.
    await driver.navigate().refresh();
    await driver.executeScript(WATCH);
    await waitForHeading(driver, "Quillomere");
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("sets the auto-lock time and changes the passphrase", async () => {
    const { driver } = session;
    await openSettings(driver);
    await waitFor(() => driver.executeScript(`return !!document.querySelector("select.input--auto")`), "the auto-lock choice");
    await shoot(driver, "settings");

    await driver.executeScript(`
      const select = document.querySelector("select.input--auto");
      const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
      set.call(select, "30");
      select.dispatchEvent(new Event("change", { bubbles: true }));`);
    await waitFor(async () => (await call(driver, "idle_setting")).minutes === 30, "the auto-lock time to be 30 minutes");

    await (await button(driver, "Change passphrase")).click();
    await waitForDialog(driver, "Enter your passphrase");
    await (await field(driver, "Passphrase")).sendKeys(first);
    await shoot(driver, "settings-passphrase-check");
    await (await button(driver, "Continue")).click();
    await waitForDialog(driver, "Change your passphrase");
    await (await button(driver, "I will type my own")).click();
    await (await field(driver, "Your passphrase")).sendKeys(second);
    await (await field(driver, "Type it back")).sendKeys(second);
    await driver.findElement({ css: "dialog[open] .vault__confirm input" }).click();
    await shoot(driver, "settings-passphrase-change");
    await (await button(driver, "Change it")).click();
    await waitForDialog(driver, "Make a fresh backup now?");
    await shoot(driver, "backup-fresh-offer");
    await (await button(driver, "Not now")).click();
    await waitForNoDialog(driver);
    assert.equal((await invoke(driver, "vault_verify", { passphrase: second })).ok, true, "the new passphrase opens");
  });

  it("makes a backup to a folder and checks it", async () => {
    const { driver } = session;
    original = { files: await filesOf(driver), documents: await recordsOf(driver) };
    backupFile = join(backups, "everything.quilbackup");
    await answerDialog(driver, backupFile);
    await (await button(driver, "Back up now")).click();
    await giveSecret(driver, "Back up everything", second, "Back up", "Backing up…");
    await waitForNotice(driver, "Backed up to ");
    await waitForNoDialog(driver);
    await noticeInView(driver, "Backed up to ");
    assert.ok(existsSync(backupFile), "the backup file is in the chosen folder");
    assert.deepEqual(readdirSync(backups), ["everything.quilbackup"], "no partial file is left beside it");
    await showLastNotice(driver);
    await shoot(driver, "backup-made");

    await answerDialog(driver, backupFile);
    await (await button(driver, "Check a backup")).click();
    await waitForDialog(driver, "Check a backup");
    await shoot(driver, "backup-check");
    await (await field(driver, "Passphrase")).sendKeys(second);
    await clickWorking(driver, "Check it", "Checking…");
    const whole = await waitForNotice(driver, "This backup is whole. Made on ");
    await waitForNoDialog(driver);
    await noticeInView(driver, "This backup is whole. Made on ");
    assert.match(whole, /: 2 documents and \d+ files?\.$/);
  });

  it("restores a backup in two steps, and a cancelled restore changes nothing", async () => {
    const { driver } = session;
    // Changes after the backup: one statement gone, another added.
    await call(driver, "library_trash", { relative: "april.pdf" });
    const savings = await call(driver, "library_import_file", {
      source: join(f.root, "pdfs", "savings.pdf"),
      onConflict: null,
      allowDuplicate: false,
    });
    assert.equal(savings.status, "imported");
    const changed = await filesOf(driver);
    assert.notDeepEqual(changed, original.files);

    // A prepared restore, cancelled: nothing changes and nothing stays prepared.
    await answerDialog(driver, backupFile);
    await (await button(driver, "Restore from a backup")).click();
    await giveSecret(driver, "Restore from a backup", second, "Continue", "Checking…");
    await waitForDialog(driver, "Restore this backup?");
    await (await button(driver, "Cancel")).click();
    await waitForNoDialog(driver);
    assert.deepEqual(await filesOf(driver), changed, "a cancelled restore leaves the library as it is");
    const nothing = await invoke(driver, "backup_restore_apply");
    assert.deepEqual(nothing, { ok: false, error: "Nothing is waiting to be restored. Choose the backup again." });

    // Step 1: see what will change; step 2: confirm.
    await answerDialog(driver, backupFile);
    await (await button(driver, "Restore from a backup")).click();
    await giveSecret(driver, "Restore from a backup", second, "Continue", "Checking…");
    await waitForDialog(driver, "Restore this backup?");
    const plan = await driver.executeScript(
      `return [...document.querySelectorAll("dialog[open] .dialog__body p")].map((p) => p.textContent)`,
    );
    assert.match(plan[0], /^Your library goes back to how it was on .+\. Any changes after that point will be undone\.$/);
    assert.equal(plan[plan.length - 1], "You can undo this until you close Quillomere.");
    await shoot(driver, "backup-restore-plan");
    await clickWorking(driver, "Restore", "Restoring…");
    await waitForNotice(driver, "Restored. Your library is as it was on ");
    await waitForNoDialog(driver);
    await noticeInView(driver, "Restored. Your library is as it was on ");

    assert.deepEqual(await filesOf(driver), original.files, "the files are as they were");
    assert.deepEqual(await recordsOf(driver), original.documents, "the records are as they were");
    await button(driver, "Undo the last restore");
    await showLastNotice(driver);
    await shoot(driver, "backup-restored");
  });

  it("exports the figures as CSV files into a folder", async () => {
    const { driver } = session;
    const folder = join(f.root, "export");
    mkdirSync(folder);
    await (await button(driver, "Export your data")).click();
    await waitForDialog(driver, "Export your data");
    await waitFor(
      () => driver.executeScript(`return document.querySelectorAll("dialog[open] .export__choice-head .field__hint").length === 4`),
      "the row counts",
    );
    await driver.executeScript(`document.querySelector("dialog[open] input[aria-label='Activity log']").click()`);
    await shoot(driver, "export");
    await answerDialog(driver, folder);
    await (await button(driver, "Choose a folder")).click();
    await waitFor(
      () => driver.executeScript(`return !!document.querySelector("dialog[open] .export__written")`),
      "the list of written files",
    );
    const listed = await driver.executeScript(
      `return [...document.querySelectorAll("dialog[open] .export__written li")].map((li) => li.firstChild.textContent)`,
    );
    assert.deepEqual(listed, ["transactions.csv", "statements.csv", "activity.csv", "coverage.txt"]);
    assert.deepEqual(readdirSync(folder).sort(), [...listed].sort(), "the files are in the folder");
    assert.match(readFileSync(join(folder, "activity.csv"), "utf8"), /backup/);
    await shoot(driver, "export-written");
    await (await button(driver, "Done")).click();
    await waitForNoDialog(driver);
  });

  it("lists the action log newest first", async () => {
    const { driver } = session;
    await (await button(driver, "Open the activity log")).click();
    await waitForHeading(driver, "Activity");
    const log = await call(driver, "activity_recent", { limit: null });
    assert.ok(log.length > 0);
    for (let i = 1; i < log.length; i++) assert.ok(log[i - 1].at >= log[i].at, "the core answers newest first");
    await waitFor(() => driver.executeScript(`return document.querySelectorAll(".main__body .row").length > 0`), "the log's rows");
    const shown = await driver.executeScript(
      `return [...document.querySelectorAll(".main__body .row")].map((r) => ({
         title: r.querySelector(".row__title").textContent,
         meta: r.querySelector(".row__meta")?.textContent ?? null }))`,
    );
    assert.deepEqual(
      shown,
      log.map((e) => ({ title: e.target ?? "—", meta: e.detail || null })),
      "the screen shows the log in the core's order",
    );
    const days = await driver.executeScript(`return [...document.querySelectorAll(".main__body h2")].map((h) => h.textContent)`);
    assert.deepEqual(days, ["Today"]);
    await shoot(driver, "activity");
    await (await driver.findElement({ css: ".crumbs__link" })).click();
    await waitForHeading(driver, "Settings");
  });

  it("shows the licences of everything shipped, and finds a package", async () => {
    const { driver } = session;
    await (await button(driver, "Open source licences")).click();
    await waitForHeading(driver, "Open source licences");
    const count = () => driver.executeScript(`return document.querySelector(".licences__count")?.textContent ?? null`);
    const all = await waitFor(count, "the licence list");
    const total = Number(/^(\d+) packages$/.exec(all)?.[1]);
    assert.ok(total > 100, `the list holds the page's packages and the core's libraries: ${all}`);
    await shoot(driver, "licences");
    const search = await driver.findElement({ css: ".main__body input.input" });
    await search.sendKeys("react");
    await waitFor(async () => /^\d+ of \d+ packages$/.test(await count()), "the search to narrow the list");
    const names = await driver.executeScript(
      `return [...document.querySelectorAll(".licences__name")].map((n) => n.textContent)`,
    );
    assert.ok(names.includes("react") && names.includes("react-dom"), names.join(", "));

    // The smallest window the application allows: nothing of Settings is clipped.
    await (await driver.findElement({ css: ".crumbs__link" })).click();
    await waitForHeading(driver, "Settings");
    await driver.manage().window().setRect({ width: 960, height: 640 });
    await shoot(driver, "settings-960x640");
    const overflow = await driver.executeScript(
      `return [...document.querySelectorAll(".main__body .button, .main__body .path")]
         .filter((e) => e.getBoundingClientRect().right > document.querySelector(".main").getBoundingClientRect().right + 1)
         .map((e) => e.textContent)`,
    );
    assert.deepEqual(overflow, [], "no button or path reaches past the main area");
    await driver.manage().window().setRect({ width: 1280, height: 800 });

    assert.deepEqual(await problems(driver), [], "the console stays clean");
    // Last, since a wrong try counts towards the vault's waiting rule.
    assert.equal((await invoke(driver, "vault_verify", { passphrase: first })).ok, false, "the old passphrase no longer opens");
  });
});
