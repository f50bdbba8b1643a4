// End to end: a start whose config.json cannot be read, as a person meets it.
// A library with a statement and a record in the database, the program
// closed, its config.json damaged, the program started again: the opening
// screen names the file, its folder and the reader's own text, and says what
// mending or removing it does. The file removed, "Try again" asks where the
// library folder of these records is (never the first run over); choosing the
// same folder again finds the statement and the record as they were. Dropping the statements again there asks about them by names cut
// in the middle, whole in their titles. Each screen is shot in both themes at
// both sizes and checked with axe-core; the console stays free of errors.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { button, problems, screens, shootScreen, unreadable, waitForHeading, WATCH } from "./page_checks.mjs";
import { call, folders, makePdfs, startSession, waitFor } from "./session.mjs";

// Statements of one account whose names differ only at their end, and one
// name of 120 characters with no place to break.
const KEPT = "anonymised_statement_Current_Account_2026_March.pdf";
const AGAIN = "anonymised_statement_Current_Account_downloaded_again_2026-03-31.pdf";
const UNBROKEN = "s".repeat(120) + ".pdf";

describe("a start with a config.json that cannot be read", () => {
  let f;
  let session;
  let driver;
  let library;
  let pdfs;

  before(async () => {
    f = folders();
    mkdirSync(screens, { recursive: true });
    pdfs = join(f.root, "pdfs");
    makePdfs(pdfs);
    for (const name of [KEPT, AGAIN, UNBROKEN]) copyFileSync(join(pdfs, "march.pdf"), join(pdfs, name));
    library = join(f.root, "records", "Quillomere");

    // The library as it was: one statement, one reminder in the database.
    const first = await startSession(f.env);
    await call(first.driver, "library_choose_root", { path: library });
    const outcome = await call(first.driver, "library_import_file", {
      source: join(pdfs, KEPT),
      onConflict: null,
      allowDuplicate: false,
    });
    assert.equal(outcome.status, "imported", JSON.stringify(outcome));
    await call(first.driver, "reminders_create", { title: "Check the March statement", dueAt: "2026-04-30", documentId: null });
    await first.stop();

    writeFileSync(join(f.appData, "config.json"), "{ this is not what was written");
    session = await startSession(f.env);
    driver = session.driver;
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    await driver.executeScript(WATCH);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("names the file, its folder and the way on, and reaches the first run once it is removed", async () => {
    await waitForHeading(driver, "Quillomere could not open");
    // Nothing while the opening frame asks again.
    const sentence = () =>
      driver.executeScript(`const n = document.querySelector(".opening .notice"); return n && n.textContent`);
    const shown = await sentence();
    assert.ok(shown.startsWith(`Quillomere cannot read config.json in ${f.appData}, the file that says where your library folder is: `), shown);
    assert.ok(shown.includes("[json.exception.parse_error.101] parse error at line 1"), `the reader's own text: ${shown}`);
    assert.ok(
      shown.endsWith(
        "Mend that file, or remove it and try again: Quillomere will then ask for your library folder again. " +
          "Your records, your library and the lock on your records stay as they are.",
      ),
      shown,
    );
    await shootScreen(driver, "opening-config");

    // Still damaged: the same sentence again, nothing else.
    await (await button(driver, "Try again")).click();
    await waitFor(async () => (await sentence()) === shown, "the same sentence after trying again");

    rmSync(join(f.appData, "config.json"));
    await (await button(driver, "Try again")).click();
    await waitForHeading(driver, "Where is your library folder?");
    assert.ok(existsSync(join(library, KEPT)), "the library folder kept its statement");
    const asked = await driver.executeScript(`return document.querySelector(".opening__panel").innerText`);
    assert.ok(!/Add your first documents|Set a passphrase/.test(asked), asked);

    // The same folder chosen where it is finds the statement and the record.
    await call(driver, "automation_dialog_answer", { value: library });
    await (await button(driver, "Choose where it is now")).click();
    await waitForHeading(driver, "Quillomere");
    assert.equal((await call(driver, "library_first_run")).proposed, library);
    assert.deepEqual((await call(driver, "library_list_files")).map((r) => r.path), [KEPT]);
    assert.deepEqual((await call(driver, "reminders_list")).map((r) => r.title), ["Check the March statement"]);
    assert.deepEqual(await problems(driver), []);
  });

  it("asks about statements already there by names cut in the middle, whole in their titles", async () => {
    await call(driver, "automation_emit_drop", { paths: [join(pdfs, AGAIN), join(pdfs, UNBROKEN)] });
    const title = await waitFor(
      () => driver.executeScript(`const d = document.querySelector("dialog[open] .dialog__title"); return d && d.textContent;`),
      "the duplicate question",
    );
    assert.equal(title, "You already have 2 of these files");
    const titles = await driver.executeScript(
      `return [...document.querySelectorAll("dialog[open] .file-name")].map((e) => e.getAttribute("title"))`,
    );
    assert.deepEqual(titles, [AGAIN, KEPT, UNBROKEN, KEPT]);
    // The ends that tell statements apart stay in view.
    const tails = await driver.executeScript(
      `return [...document.querySelectorAll("dialog[open] .file-name__tail")].map((e) => e.textContent)`,
    );
    assert.deepEqual(tails, ["2026-03-31.pdf", "March.pdf", "s".repeat(14) + ".pdf", "March.pdf"]);
    for (const [width, height] of [[1280, 800], [960, 640]]) {
      await driver.manage().window().setRect({ width, height });
      assert.deepEqual(await unreadable(driver, "dialog[open] li, dialog[open] li *"), [], `at ${width}×${height}`);
      const fits = await driver.executeScript(
        `const d = document.querySelector("dialog[open]"); return [...d.querySelectorAll("li")].every((li) => li.getBoundingClientRect().right <= d.getBoundingClientRect().right);`,
      );
      assert.equal(fits, true, `every name stays inside the question at ${width}×${height}`);
    }
    await shootScreen(driver, "import-duplicate-long");
    await (await button(driver, "Skip")).click();
    await waitFor(() => driver.executeScript(`return !document.querySelector("dialog[open]")`), "the question to close");
    assert.deepEqual((await call(driver, "library_list_files")).map((r) => r.path), [KEPT]);
    assert.deepEqual(await problems(driver), []);
  });
});
