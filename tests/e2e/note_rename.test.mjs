// End to end: a note renamed by its name becomes one file under the new name,
// with no copy left beside it and no notice. "New note" opens the note with
// the keyboard in it, so words typed at once land in the note; once "Saved",
// the name is clicked, a new one typed and Enter pressed. The same for a note
// made outside the app. Each time the library holds the renamed file alone,
// with the typed words, and nothing says a version was kept. The note just
// made is shot in both themes, at 1280×800 and 960×640, and checked with
// axe-core; the console stays clean.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { bodyText, button, problems, screens, shootScreen, waitForText, WATCH } from "./page_checks.mjs";
import { call, folders, startSession, waitFor } from "./session.mjs";

const notes = (library) => readdirSync(library).filter((n) => n.endsWith(".md")).sort();

// Renames the open note by clicking its name, typing `stem` over it and pressing Enter.
async function renameTo(driver, stem) {
  const title = await waitFor(async () => {
    for (const el of await driver.findElements({ css: ".main__header h1.editable" })) if (await el.isDisplayed()) return el;
    return null;
  }, "the note's name");
  await title.click();
  const input = await waitFor(async () => (await driver.findElements({ css: "input.editable__input" }))[0] ?? null, "the name's field");
  await waitFor(() => driver.executeScript("return document.activeElement === arguments[0]", input), "the name's field focused");
  // The field opens with the name chosen: what is typed replaces it.
  await driver.actions().sendKeys(stem, Key.ENTER).perform();
}

// Waits out the time a stray copy or a notice would take to appear.
const quiet = () => new Promise((r) => setTimeout(r, 2500));

describe("renaming a note by its name", () => {
  let f;
  let session;
  let library;

  before(async () => {
    f = folders();
    mkdirSync(screens, { recursive: true });
    session = await startSession(f.env);
    const { driver } = session;
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    library = join(f.root, "library");
    mkdirSync(library);
    await call(driver, "library_choose_root", { path: library });
    await driver.navigate().refresh();
    await waitFor(() => driver.executeScript(`return !!document.querySelector(".main") && !!window.quillomereTest`), "the shell");
    await driver.executeScript(WATCH);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("takes words typed at once after New note, and renames the note to one file with no notice", async () => {
    const { driver } = session;
    await driver.executeScript("window.quillomereTest.show('documents')");
    await (await button(driver, "New note")).click();
    await waitForText(driver, "Markdown, saved in your library");
    // Typed at once, without a click: the keyboard is in the note.
    await driver.actions().sendKeys("gym plans").perform();
    await waitForText(driver, "Saved");
    const made = join(library, "untitled-note.md");
    assert.equal(readFileSync(made, "utf8"), "# Untitled note\n\ngym plans\n");
    await shootScreen(driver, "note-new");

    await renameTo(driver, "gym");
    const renamed = join(library, "gym.md");
    await waitFor(() => existsSync(renamed), "the note under its new name").catch(async (e) => {
      throw new Error(`${e.message}; the library holds ${notes(library)}; the page shows: ${await driver.executeScript('return document.body.innerText')}`);
    });
    await waitForText(driver, "gym.md");
    await quiet();
    assert.deepEqual(notes(library), ["gym.md"]);
    assert.equal(readFileSync(renamed, "utf8"), "# Untitled note\n\ngym plans\n");
    const shown = await bodyText(driver);
    assert.doesNotMatch(shown, /is no longer in your library|is kept as/);
  });

  it("renames a note made outside the app to one file with no notice", async () => {
    const { driver } = session;
    writeFileSync(join(library, "plan.md"), "# Plan\n\nFirst idea.\n");
    await driver.executeScript("window.quillomereTest.open('plan.md', 'documents')");
    await waitForText(driver, "Markdown, saved in your library");
    await waitFor(async () => {
      const found = await driver.findElements({ xpath: "//*[contains(@class,'bn-inline-content') and normalize-space()='First idea.']" });
      if (found.length === 0) return false;
      await found[0].click();
      return true;
    }, "the note's paragraph");
    await driver.actions().sendKeys(Key.END, " more").perform();
    await waitForText(driver, "Saved");
    await renameTo(driver, "budget");
    const renamed = join(library, "budget.md");
    await waitFor(() => existsSync(renamed), "the note under its new name").catch(async (e) => {
      throw new Error(`${e.message}; the library holds ${notes(library)}; the page shows: ${await driver.executeScript('return document.body.innerText')}`);
    });
    await waitForText(driver, "budget.md");
    await quiet();
    assert.deepEqual(notes(library), ["budget.md", "gym.md"]);
    assert.equal(readFileSync(renamed, "utf8"), "# Plan\n\nFirst idea. more\n");
    assert.doesNotMatch(await bodyText(driver), /is no longer in your library|is kept as/);
  });

  it("kept the console clean", async () => {
    assert.deepEqual(await problems(session.driver), []);
  });
});
