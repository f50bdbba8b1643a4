// End to end: a library of statements (two proven, one checked day by day),
// a scan and a locked PDF under long names with spaces, looked at as a person
// who uses the keyboard and reads what the window says. The ledger's lines
// are one tab stop each, Up and Down go from line to line and keep the line
// in view below the sticky headings, a line's menu opened by Shift+F10 files
// the line under a category and gives the focus back to the line, as Escape
// does, and the headings' menu gives it back to its heading; a select and a
// date field show a focus ring. A statement checked day by day has a badge
// that says what its sentence says, in the review list, its folder and its
// page. A failed export's sentence goes once the export is tried again, and
// an error left standing does not come back after a lock. A name cut in the
// middle reads with the space where its two parts join. Each screen is shot
// in both themes at both sizes and checked with axe-core; the console stays
// free of errors.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { bodyText, button, problems, reloadShell, screens, settle, shoot, shootScreen, waitForText } from "./page_checks.mjs";
import { call, folders, makePdfs, readThroughQueue, startSession, waitFor } from "./session.mjs";

const passphrase = "orchard lantern quarry velvet mosaic";
const RECEIPT = "UXFSS gym receipt June 2019.pdf";
const LETTER = "Council tax letter 2019.pdf";
const DAYS = "days.pdf";

const show = (driver, view) => driver.executeScript("window.quillomereTest.show(arguments[0])", view);
const open = (driver, path, from) => driver.executeScript("window.quillomereTest.open(arguments[0], arguments[1])", path, from);
const keys = (driver, ...sequence) => driver.actions().sendKeys(...sequence).perform();
const shiftF10 = (driver) => driver.actions().keyDown(Key.SHIFT).sendKeys(Key.F10).keyUp(Key.SHIFT).perform();

// Shift+F10 on what `place` focuses, until a menu holds the focus: a page
// that draws its lines again (a change read back after a resize, say) can
// take the focus away under the key, so the key is pressed again on the
// element focused again, never on a guess of how long a redraw takes.
async function openMenuFrom(driver, place, what) {
  for (let tries = 0; ; tries++) {
    if (place) await driver.executeScript(place);
    await shiftF10(driver);
    try {
      return await waitFor(async () => (await focus(driver)).menu, what, 5000);
    } catch (error) {
      if (tries >= 5) throw error;
    }
  }
}
const FIRST_TICK = `document.querySelector(".book__table tbody tr[data-index='0'] .book__tick input").focus()`;

// Where the focus is: the index of the ledger line it is in and whether it is
// that line's selection box; else the focused element's name for assistive
// technology and its class.
const focus = (driver) =>
  driver.executeScript(`
    const e = document.activeElement;
    const line = e && e.closest(".book__table tbody tr[data-index]");
    return {
      line: line ? Number(line.dataset.index) : null,
      tick: !!(line && e.matches(".book__tick input")),
      label: e ? e.getAttribute("aria-label") || e.textContent : null,
      menu: !!(e && e.closest("[role=menu]")),
    };`);

// Whether the focused line stands whole inside the sheet, below its sticky headings.
const focusedLineInView = (driver) =>
  driver.executeScript(`
    const line = document.activeElement.closest("tr[data-index]");
    const book = line.closest(".book");
    const view = book.getBoundingClientRect();
    const head = book.querySelector("thead").getBoundingClientRect();
    const box = line.getBoundingClientRect();
    return box.top >= head.bottom - 1 && box.bottom <= view.bottom + 1;`);

const lines = (driver) => driver.executeScript(`return document.querySelectorAll(".book__table tbody tr[data-index]").length`);
const dialogTitle = (driver) =>
  driver.executeScript(`const d = document.querySelector("dialog[open] .dialog__title"); return d && d.textContent;`);
const banner = (driver) =>
  driver.executeScript(`const b = document.querySelector(".main__banner[role=alert]"); return b && b.textContent;`);

// The screen's later sections arrive after its first, moving the button while
// a pointer would travel to it: it is pressed as a keyboard would press it.
async function openExport(driver) {
  await driver.executeScript("arguments[0].click()", await button(driver, "Export your data"));
}

async function openFolder(driver, label) {
  await show(driver, "documents");
  await waitFor(
    () =>
      driver.executeScript(
        `const t = [...document.querySelectorAll(".row__title")].find((t) => t.textContent === arguments[0]);
         if (!t) return false; t.closest(".row").click(); return true;`,
        label,
      ),
    `the folder "${label}"`,
  );
  await waitFor(
    () => driver.executeScript(`const h = document.querySelector("h1"); return h && h.textContent === arguments[0]`, label),
    `the folder "${label}" open`,
  );
}

describe("the window from the keyboard and in its words", () => {
  let f;
  let session;
  let driver;
  let exportFolder;

  before(async () => {
    f = folders();
    mkdirSync(screens, { recursive: true });
    const pdfs = join(f.root, "pdfs");
    makePdfs(pdfs, { withDays: true });
    copyFileSync(join(pdfs, "scan.pdf"), join(pdfs, RECEIPT));
    copyFileSync(join(pdfs, "locked.pdf"), join(pdfs, LETTER));
    session = await startSession(f.env);
    driver = session.driver;
    await call(driver, "library_choose_root", { path: join(f.root, "library") });
    const names = ["march.pdf", "april.pdf", DAYS, RECEIPT, LETTER];
    for (const name of names) {
      const outcome = await call(driver, "library_import_file", { source: join(pdfs, name), onConflict: null, allowDuplicate: false });
      assert.equal(outcome.status, "imported", `${name}: ${JSON.stringify(outcome)}`);
    }
    await readThroughQueue(driver, names);
    exportFolder = join(f.root, "export");
    mkdirSync(exportFolder);
    await reloadShell(driver);
    await driver.manage().window().setRect({ width: 1280, height: 800 });
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("walks the ledger's lines from the keyboard and gives the focus back after each menu", async () => {
    await show(driver, "ledger");
    await waitFor(async () => (await lines(driver)) > 10, "the ledger's lines");
    const count = await lines(driver);
    // At the smaller size the sheet scrolls under its headings.
    await driver.manage().window().setRect({ width: 960, height: 640 });
    await driver.executeScript(`document.querySelector(".book__table tbody tr[data-index='0'] .book__tick input").focus()`);
    assert.deepEqual(await focus(driver), { ...(await focus(driver)), line: 0, tick: true });

    // One tab stop a line.
    await keys(driver, Key.TAB);
    assert.equal((await focus(driver)).line, 1);
    assert.equal((await focus(driver)).tick, true);
    await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
    assert.equal((await focus(driver)).line, 0);

    // Down to the last line and up again, each line in view below the headings.
    for (let i = 1; i < count; i++) {
      await keys(driver, Key.ARROW_DOWN);
      await waitFor(async () => (await focus(driver)).line === i, `line ${i} focused`);
      assert.equal(await focusedLineInView(driver), true, `line ${i} in view going down`);
    }
    for (let i = count - 2; i >= 0; i--) {
      await keys(driver, Key.ARROW_UP);
      await waitFor(async () => (await focus(driver)).line === i, `line ${i} focused`);
      assert.equal(await focusedLineInView(driver), true, `line ${i} in view going up`);
    }
    await shootScreen(driver, "ledger-keys");
    await driver.manage().window().setRect({ width: 960, height: 640 });

    // The line's menu, from the keyboard, at both sizes.
    for (const [width, height, name] of [[1280, 800, "ledger-row-menu"], [960, 640, "ledger-row-menu-960x640"]]) {
      await driver.manage().window().setRect({ width, height });
      await openMenuFrom(driver, FIRST_TICK, "the line's menu with the focus in it");
      assert.equal((await focus(driver)).label, "Set category");
      // No colour is caught half way through its change to the other theme.
      await driver.executeScript(`document.documentElement.style.setProperty("--duration", "0s")`);
      await settle(driver);
      await shoot(driver, name);
      await driver.executeScript(`document.documentElement.style.removeProperty("--duration")`);
      await keys(driver, Key.ESCAPE);
      await waitFor(async () => !(await focus(driver)).menu, "the menu to close");
      assert.deepEqual(await focus(driver), { ...(await focus(driver)), line: 0, tick: true, menu: false });
    }

    // Set category, keys only: the dialog files the line and the focus is back on it.
    await openMenuFrom(driver, FIRST_TICK, "the line's menu with the focus in it");
    await waitFor(async () => (await focus(driver)).label === "Set category", "Set category focused");
    await keys(driver, Key.ENTER);
    await waitFor(async () => /^Categorize/.test((await dialogTitle(driver)) ?? ""), "the categorize dialog");
    await keys(driver, "Groceries", Key.ENTER);
    await waitFor(async () => !(await dialogTitle(driver)), "the dialog to close");
    await waitFor(
      () => driver.executeScript(`return document.querySelector(".book__table tbody tr[data-index='0'] .book__category").textContent === "Groceries"`),
      "the line filed under Groceries",
    );
    const back = await focus(driver);
    assert.equal(back.line, 0, JSON.stringify(back));
    assert.equal(back.tick, true, JSON.stringify(back));

    // The headings' menu gives the focus back to its heading.
    const HEADING = `document.querySelector(".book__table thead .book__sort").focus()`;
    await driver.executeScript(HEADING);
    const heading = (await focus(driver)).label;
    await openMenuFrom(driver, HEADING, "the headings' menu");
    await keys(driver, Key.ESCAPE);
    await waitFor(async () => (await focus(driver)).label === heading, "the focus back on the heading");

    // A select and a date field show the ring every control shows, reached by Tab.
    for (const css of [".main select", ".main input[type=date]"]) {
      await driver.executeScript(
        `const all = [...document.querySelectorAll("button, input, select, [tabindex='0']")];
         all[all.indexOf(document.querySelector(arguments[0])) - 1].focus();`,
        css,
      );
      await keys(driver, Key.TAB);
      const ring = await driver.executeScript(
        `const e = document.activeElement; const s = getComputedStyle(e);
         return { it: e.matches(arguments[0]), outline: s.outlineStyle, width: s.outlineWidth };`,
        css,
      );
      assert.deepEqual(ring, { it: true, outline: "solid", width: "2px" }, css);
    }
    await shootScreen(driver, "ledger-select-focus");
    assert.deepEqual(await problems(driver), []);
  });

  it("says a statement checked day by day was checked so, in its badge and its sentence", async () => {
    await show(driver, "review");
    await waitForText(driver, "Documents to check");
    const line = await waitFor(
      () =>
        driver.executeScript(
          `const t = [...document.querySelectorAll(".row__title")].find((t) => t.textContent === arguments[0]);
           const row = t && t.closest(".row");
           return row && { badge: row.querySelector(".badge").textContent, text: row.innerText };`,
          DAYS,
        ),
      "the day-by-day statement in the review list",
    );
    assert.equal(line.badge, "Checked day by day");
    assert.match(line.text, /checked day by day/);
    assert.doesNotMatch(line.text, /Not checked/);
    await shootScreen(driver, "review-day-by-day");

    await openFolder(driver, "Bank statements");
    const listed = await waitFor(
      () =>
        driver.executeScript(
          `const row = [...document.querySelectorAll(".row")].find((r) => r.querySelector(".row__title")?.textContent === arguments[0]);
           return row && row.querySelector(".badge")?.textContent;`,
          DAYS,
        ),
      "the day-by-day statement in its folder",
    );
    assert.equal(listed, "Checked day by day");
    await shootScreen(driver, "folder-day-by-day");

    await open(driver, DAYS, "review");
    await waitForText(driver, "so its rows were checked day by day, not one by one.");
    assert.doesNotMatch(await bodyText(driver), /Not checked/);
    await shootScreen(driver, "document-day-by-day");
    assert.deepEqual(await problems(driver), []);
  });

  it("reads a name cut in the middle with the space where its parts join", async () => {
    await show(driver, "home");
    const search = await waitFor(
      async () => (await driver.findElements({ css: "input[aria-label='Search your transactions, documents and notes']" }))[0] ?? null,
      "the home search",
    );
    await search.sendKeys("2019");
    const shown = await waitFor(async () => {
      const names = await driver.executeScript(
        // The two parts are boxes of their own, which innerText sets on lines of their own.
        `return [...document.querySelectorAll(".main .file-name")].map((e) => ({ read: e.innerText.replace(/\\n/g, ""), whole: e.title }))`,
      );
      return names.length >= 2 && names;
    }, "the two long names among the search results");
    const read = shown.map((n) => n.read);
    assert.ok(read.some((n) => n.endsWith(RECEIPT)), JSON.stringify(read));
    assert.ok(read.some((n) => n.endsWith(LETTER)), JSON.stringify(read));
    for (const { read: text, whole } of shown) assert.equal(text, whole);
    await shootScreen(driver, "search-names");
    await search.clear();
  });

  it("clears a failed export's sentence once the export is tried again, and never shows it after a lock", async () => {
    await call(driver, "vault_protect", { passphrase });
    await show(driver, "settings");
    await openExport(driver);
    await waitFor(async () => (await dialogTitle(driver)) === "Export your data", "the export dialog").catch(async (e) => {
      writeFileSync(join(screens, "export-not-open.png"), await driver.takeScreenshot(), "base64");
      throw new Error(`${e.message}; the page shows: ${await driver.executeScript("return document.body.innerText")}`);
    });
    const dialogError = () =>
      driver.executeScript(`const e = document.querySelector("dialog[open] .dialog__error"); return e && e.textContent;`);

    await call(driver, "automation_dialog_answer", { value: join(f.root, "gone") });
    await (await button(driver, "Choose a folder")).click();
    await waitFor(async () => ((await dialogError(driver)) ?? "").includes("that folder is not there any more"), "the export's failure");

    await call(driver, "automation_dialog_answer", { value: exportFolder });
    await (await button(driver, "Choose a folder")).click();
    await waitFor(() => driver.executeScript(`return !!document.querySelector("dialog[open] .export__written")`), "the files written");
    assert.equal(await dialogError(driver), null, "no failure stands above the files written");
    assert.ok(readdirSync(exportFolder).length > 0);
    await shootScreen(driver, "export-tried-again");
    await (await button(driver, "Done")).click();
    await waitFor(async () => !(await dialogTitle(driver)), "the dialog to close");
    assert.equal(await banner(driver), null);

    // An error left standing when the records lock is over once they are open again.
    await openExport(driver);
    await waitFor(async () => (await dialogTitle(driver)) === "Export your data", "the export dialog again");
    await call(driver, "automation_dialog_answer", { value: join(f.root, "gone") });
    await (await button(driver, "Choose a folder")).click();
    await waitFor(async () => ((await dialogError(driver)) ?? "").includes("that folder is not there any more"), "the failure again");
    await (await button(driver, "Cancel")).click();
    await waitFor(async () => ((await banner(driver)) ?? "").includes("that folder is not there any more"), "the failure in the banner");
    await call(driver, "vault_lock");
    await waitFor(
      () => driver.executeScript(`const h = document.querySelector("h1"); return h && h.textContent === "Quillomere is locked"`),
      "the unlock screen",
    );
    const field = await waitFor(async () => (await driver.findElements({ css: ".opening__panel input" }))[0] ?? null, "the field");
    await field.sendKeys(passphrase, Key.ENTER);
    await waitFor(() => driver.executeScript(`return !!document.querySelector(".nav-item")`), "the shell again", 60000);
    await waitFor(async () => (await bodyText(driver)).includes("Export your data"), "the settings again");
    assert.equal(await banner(driver), null, "the old failure does not come back");
    await shootScreen(driver, "settings-after-unlock");
    assert.deepEqual(await problems(driver), []);
  });
});
