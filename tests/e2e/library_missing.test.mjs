// End to end: starts that find the records without their library folder, as a
// person meets them. The library folder moved away while Quillomere was
// closed: the start says so and makes nothing in its place; choosing where it
// is now takes that folder as it stands, and every statement is there and
// read. The folder gone for good: starting an empty one there gives the shell
// with the records kept. config.json removed while the records are locked:
// the passphrase in force opens them, then the library folder is asked, and
// nothing offers a new passphrase; that folder then gone too, the passphrase
// opens the records, the missing folder is said, and an empty one started
// there keeps the records and their lock. Each new screen is shot in both
// themes at both sizes and checked with axe-core; the console stays free of
// errors.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, renameSync, rmSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { button, problems, screens, shootScreen, waitForHeading, WATCH } from "./page_checks.mjs";
import { call, folders, libraryWithPdfs, startSession, waitFor } from "./session.mjs";

const passphrase = "lantern quarry mosaic velvet orchard";

const panelText = (driver) => driver.executeScript(`return document.querySelector(".opening__panel").innerText`);

async function start(f) {
  const session = await startSession(f.env);
  await session.driver.manage().window().setRect({ width: 1280, height: 800 });
  await session.driver.executeScript(WATCH);
  return session;
}

// The unlock screen answered with the passphrase in force.
async function unlock(driver) {
  await waitForHeading(driver, "Quillomere is locked");
  const input = await waitFor(async () => (await driver.findElements({ css: ".opening__panel input" }))[0] ?? null, "the field");
  await input.sendKeys(passphrase, Key.ENTER);
}

// Every statement listed with a file, read and proved.
async function statementsRead(driver) {
  const files = await call(driver, "library_list_files");
  const documents = await call(driver, "documents_list");
  return {
    files: files.filter((r) => !r.missing && r.file_deleted_at === null).map((r) => r.path).sort(),
    read: documents.filter((d) => d.doc_type === "bank_statement" && d.verified).map((d) => d.path).sort(),
  };
}

describe("a library folder missing at start", () => {
  let f;
  let session;
  let library;
  let moved;
  let names;

  before(async () => {
    f = folders();
    mkdirSync(screens, { recursive: true });
    const first = await start(f);
    ({ names } = await libraryWithPdfs(first.driver, f.root, ["march.pdf", "april.pdf"]));
    library = join(f.root, "library");
    await call(first.driver, "queue_add", { paths: names });
    await waitFor(
      async () => (await statementsRead(first.driver)).read.length === 2,
      "the reading queue to prove both statements",
      90000,
    );
    await first.stop();
    // Moved by hand while Quillomere was closed, under a long name with no
    // place to break.
    moved = join(f.root, "disk", "l".repeat(120));
    mkdirSync(join(f.root, "disk"));
    renameSync(library, moved);
    session = await start(f);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("says so, makes nothing in its place, and takes the folder where it is now as it stands", async () => {
    const { driver } = session;
    await waitForHeading(driver, "Your library folder is missing");
    assert.equal(await driver.executeScript(`return document.querySelector(".opening__path").textContent`), library);
    assert.equal(existsSync(library), false, "no empty folder was made in its place");
    assert.doesNotMatch(await panelText(driver), /passphrase/i);
    await shootScreen(driver, "library-missing");

    await call(driver, "automation_dialog_answer", { value: moved });
    await (await button(driver, "Choose where it is now")).click();
    await waitForHeading(driver, "Quillomere");
    assert.equal(existsSync(library), false, "nothing was copied back");
    assert.deepEqual(await statementsRead(driver), { files: [...names].sort(), read: [...names].sort() });
    await waitFor(
      () => driver.executeScript(`return !document.querySelector(".main").innerText.includes("File removed")`),
      "no statement shown as removed",
    );
    assert.deepEqual(await problems(driver), []);
  });

  it("starts an empty one there when the folder is gone for good, keeping the records", async () => {
    await session.stop();
    session = null;
    rmSync(moved, { recursive: true });
    session = await start(f);
    const { driver } = session;
    await waitForHeading(driver, "Your library folder is missing");
    assert.equal(await driver.executeScript(`return document.querySelector(".opening__path").textContent`), moved);
    await shootScreen(driver, "library-missing-long");
    await (await button(driver, "Start an empty one there")).click();
    await waitForHeading(driver, "Quillomere");
    assert.deepEqual(readdirSync(moved), [], "the new library folder is empty");
    const records = await call(driver, "documents_list");
    assert.deepEqual(records.map((d) => d.path).sort(), [...names].sort(), "the records are as they were");
    assert.deepEqual(await problems(driver), []);
  });
});

describe("config.json removed while the records are locked", () => {
  let f;
  let session;
  let library;
  let names;

  before(async () => {
    f = folders();
    mkdirSync(screens, { recursive: true });
    const first = await start(f);
    ({ names } = await libraryWithPdfs(first.driver, f.root, ["march.pdf"]));
    library = join(f.root, "library");
    await call(first.driver, "vault_protect", { passphrase });
    await first.stop();
    rmSync(join(f.appData, "config.json"));
    session = await start(f);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("asks for the passphrase in force, then for the library folder, and never for a new passphrase", async () => {
    const { driver } = session;
    await unlock(driver);
    // Deriving the key is slow in the sanitised build on a loaded machine.
    await waitFor(
      async () => (await driver.executeScript(`const h = document.querySelector("h1"); return h && h.textContent`)) ===
        "Where is your library folder?",
      "the question of where the library is",
      60000,
    );
    const asked = await panelText(driver);
    assert.doesNotMatch(asked, /Set a passphrase|Encrypt my records|already has a passphrase/);
    await shootScreen(driver, "library-where");

    await call(driver, "automation_dialog_answer", { value: library });
    await (await button(driver, "Choose where it is now")).click();
    await waitForHeading(driver, "Quillomere");
    assert.deepEqual((await call(driver, "library_list_files")).map((r) => r.path), names);
    const state = await call(driver, "vault_state");
    assert.equal(state.protected, true, "the records keep their lock");
    assert.equal(state.unlocked, true);
    assert.deepEqual(await problems(driver), []);
  });

  it("asks for the passphrase, then says the folder is missing, and an empty one started there keeps records and lock", async () => {
    // A record of the person's own, to be found again after the new start.
    await call(session.driver, "reminders_create", { title: "Check the March statement", dueAt: "2026-04-30", documentId: null });
    await session.stop();
    session = null;
    rmSync(library, { recursive: true });
    session = await start(f);
    const { driver } = session;
    await unlock(driver);
    await waitFor(
      async () => (await driver.executeScript(`const h = document.querySelector("h1"); return h && h.textContent`)) ===
        "Your library folder is missing",
      "the missing folder said once the records are open",
      60000,
    );
    assert.equal(existsSync(library), false, "no empty folder was made in its place");
    assert.doesNotMatch(await panelText(driver), /Set a passphrase|Encrypt my records|already has a passphrase/);
    await (await button(driver, "Start an empty one there")).click();
    await waitForHeading(driver, "Quillomere");
    assert.deepEqual(readdirSync(library), [], "the new library folder is empty");
    const reminders = await call(driver, "reminders_list");
    assert.deepEqual(reminders.map((r) => r.title), ["Check the March statement"], "the records are as they were");
    const state = await call(driver, "vault_state");
    assert.equal(state.protected, true, "the records keep their lock");
    assert.deepEqual(await problems(driver), []);
  });
});
