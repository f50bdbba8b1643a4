// End to end: the library folder the person chose, and the roads back to it
// when the window loses it, as a person meets them. The first run makes no
// folder before the choice: the folder chosen through the dialog is the only
// one made, and the default folder under Documents never appears. With
// config.json gone, the question of where the library is offers the default
// folder and says it does not hold the documents Quillomere knows about; a
// wrong folder chosen there is said to be so too, with the way to choose again,
// and the right one brings every statement back. A start whose library folder
// is there but holds none of the records' files says so with the same two ways
// on as a missing folder: choosing where the files are now, or taking the
// folder anyway. The first run's folder step with the chosen folder and each
// new screen are shot in both themes at both sizes and checked with axe-core;
// the console stays free of errors.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { bodyText, button, problems, screens, shootScreen, waitForHeading, WATCH } from "./page_checks.mjs";
import { call, folders, makePdfs, readThroughQueue, startSession, waitFor } from "./session.mjs";

const HOLDS_NONE = "This folder does not hold the documents Quillomere knows about.";

const panelText = (driver) => driver.executeScript(`return document.querySelector(".opening__panel").innerText`);
const paths = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll(".opening__path")].map((p) => p.textContent)`);

async function start(f) {
  const session = await startSession(f.env);
  await session.driver.manage().window().setRect({ width: 1280, height: 800 });
  await session.driver.executeScript(WATCH);
  return session;
}

// Imported and read, as the page does after an import: the records then name the files.
async function importInto(driver, pdfs, names) {
  for (const name of names) {
    const outcome = await call(driver, "library_import_file", {
      source: join(pdfs, name),
      onConflict: null,
      allowDuplicate: false,
    });
    assert.equal(outcome.status, "imported", `${name}: ${JSON.stringify(outcome)}`);
  }
  await readThroughQueue(driver, names);
}

// Every listed file there, none shown as removed.
async function allThere(driver, names) {
  const files = await call(driver, "library_list_files");
  assert.deepEqual(files.filter((r) => !r.missing).map((r) => r.path).sort(), [...names].sort());
  await waitFor(
    () => driver.executeScript(`return !document.querySelector(".main").innerText.includes("File removed")`),
    "no document shown as removed",
  );
}

describe("the library folder from the first run to the way back", () => {
  let f;
  let session;
  let pdfs;
  let library;
  let usual;
  const names = ["march.pdf", "april.pdf"];

  before(async () => {
    f = folders();
    mkdirSync(screens, { recursive: true });
    pdfs = join(f.root, "pdfs");
    makePdfs(pdfs);
    mkdirSync(join(f.root, "records"));
    library = join(f.root, "records", "Quillomere");
    usual = join(f.env.HOME, "Documents", "Quillomere");
    session = await start(f);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("makes only the folder the person chose at the first run", async () => {
    const { driver } = session;
    await waitForHeading(driver, "Where should your documents live?");
    assert.deepEqual(await paths(driver), [usual]);
    assert.equal(existsSync(usual), false, "nothing made before the choice");
    await call(driver, "automation_dialog_answer", { value: join(f.root, "records") });
    await (await button(driver, "Choose a different folder")).click();
    await waitFor(async () => (await paths(driver))[0] === library, "the chosen folder to show");
    await shootScreen(driver, "firstrun-chosen-folder");
    await (await button(driver, "Use this folder")).click();
    await waitForHeading(driver, "Add your first documents");
    await importInto(driver, pdfs, names);
    await (await button(driver, "I'll do this later")).click();
    await (await button(driver, "Not now")).click();
    await waitForHeading(driver, "Quillomere");
    assert.deepEqual(readdirSync(library).sort(), [...names].sort());
    assert.equal(existsSync(usual), false, "the default folder never appeared");
    assert.deepEqual(await problems(driver), []);
  });

  it("says the folder offered where config.json named none does not hold the documents", async () => {
    await session.stop();
    session = null;
    rmSync(join(f.appData, "config.json"));
    session = await start(f);
    const { driver } = session;
    await waitForHeading(driver, "Where is your library folder?");
    assert.deepEqual(await paths(driver), [usual]);
    const asked = await panelText(driver);
    assert.ok(asked.includes(HOLDS_NONE), asked);
    await button(driver, "Choose where it is now");
    await button(driver, "Use it anyway");
    assert.equal(existsSync(usual), false, "asking made nothing");
    await shootScreen(driver, "library-where-holds-none");
  });

  it("says a wrong folder chosen there holds none of them, and takes the right one", async () => {
    const { driver } = session;
    const wrong = join(f.root, "wrong");
    mkdirSync(wrong);
    writeFileSync(join(wrong, "holiday.txt"), "not a statement");
    await call(driver, "automation_dialog_answer", { value: wrong });
    await (await button(driver, "Choose where it is now")).click();
    await waitForHeading(driver, "That folder does not hold your documents");
    assert.deepEqual(await paths(driver), [wrong]);
    assert.ok((await panelText(driver)).includes(HOLDS_NONE));
    assert.equal(existsSync(join(f.appData, "config.json")), false, "nothing was taken");
    await shootScreen(driver, "library-chosen-holds-none");

    await call(driver, "automation_dialog_answer", { value: library });
    await (await button(driver, "Choose where it is now")).click();
    await waitForHeading(driver, "Quillomere");
    await allThere(driver, names);
    assert.equal((await call(driver, "library_first_run")).proposed, library);
    assert.equal(existsSync(usual), false);
    assert.deepEqual(await problems(driver), []);
  });
});

describe("a start whose library folder holds none of the records' files", () => {
  let f;
  let session;
  let library;
  let moved;
  const names = ["march.pdf"];

  before(async () => {
    f = folders();
    mkdirSync(screens, { recursive: true });
    const pdfs = join(f.root, "pdfs");
    makePdfs(pdfs);
    library = join(f.root, "library");
    const first = await start(f);
    await call(first.driver, "library_choose_root", { path: library });
    await importInto(first.driver, pdfs, names);
    await first.stop();
    // The files moved by hand while Quillomere was closed; the folder stays, empty.
    moved = join(f.root, "moved");
    mkdirSync(moved);
    for (const name of names) renameSync(join(library, name), join(moved, name));
    session = await start(f);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("says so with the two ways on, and finds the files where they are now", async () => {
    const { driver } = session;
    await waitForHeading(driver, "Your documents are not in your library folder");
    assert.deepEqual(await paths(driver), [library]);
    const asked = await panelText(driver);
    assert.ok(asked.includes(HOLDS_NONE), asked);
    assert.doesNotMatch(asked, /passphrase/i);
    await button(driver, "Use it anyway");
    await shootScreen(driver, "library-holds-none");

    await call(driver, "automation_dialog_answer", { value: moved });
    await (await button(driver, "Choose where it is now")).click();
    await waitForHeading(driver, "Quillomere");
    await allThere(driver, names);
    assert.deepEqual(await problems(driver), []);
  });

  it("takes the folder anyway when the person says to, and shows the files as removed", async () => {
    await session.stop();
    session = null;
    rmSync(join(moved, names[0]));
    session = await start(f);
    const { driver } = session;
    await waitForHeading(driver, "Your documents are not in your library folder");
    await (await button(driver, "Use it anyway")).click();
    await waitForHeading(driver, "Quillomere");
    const files = await call(driver, "library_list_files");
    assert.deepEqual(files.map((r) => [r.path, r.missing]), [[names[0], true]]);
    assert.ok(!(await bodyText(driver)).includes(HOLDS_NONE));
    assert.deepEqual(await problems(driver), []);
  });
});
