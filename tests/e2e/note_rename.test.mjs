// End to end: a note renamed by its name becomes one file under the new name,
// with no copy left beside it and no notice. "New note" opens the note with
// the keyboard in it, so words typed at once land in the note; once "Saved",
// the name is clicked, a new one typed and Enter pressed. The same for a note
// made outside the app. Each time the library holds the renamed file alone,
// with the typed words, and nothing says a version was kept. The note just
// made is shot in both themes, at 1280×800 and 960×640, and checked with
// axe-core; the console stays clean.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { noteSuite, typeAfter } from "./note_session.mjs";
import { bodyText, button, problems, shootScreen, waitForText } from "./page_checks.mjs";
import { waitFor } from "./session.mjs";

const notes = (library) => readdirSync(library).filter((n) => n.endsWith(".md")).sort();

describe("renaming a note by its name", () => {
  const suite = noteSuite();

  // Renames the open note by clicking its name, typing `stem` over it and
  // pressing Enter; then, once a stray copy or a notice would have come, the
  // library holds `all` and the note `text` under its new name, and nothing
  // says a version was kept.
  async function renamedAlone(stem, all, text) {
    const { driver } = suite.session;
    const title = await waitFor(async () => {
      for (const el of await driver.findElements({ css: ".main__header h1.editable" })) if (await el.isDisplayed()) return el;
      return null;
    }, "the note's name");
    await title.click();
    const input = await waitFor(async () => (await driver.findElements({ css: "input.editable__input" }))[0] ?? null, "the name's field");
    await waitFor(() => driver.executeScript("return document.activeElement === arguments[0]", input), "the name's field focused");
    // The field opens with the name chosen: what is typed replaces it.
    await driver.actions().sendKeys(stem, Key.ENTER).perform();
    const renamed = join(suite.library, `${stem}.md`);
    await waitFor(() => existsSync(renamed), "the note under its new name").catch(async (e) => {
      throw new Error(`${e.message}; the library holds ${notes(suite.library)}; the page shows: ${await bodyText(driver)}`);
    });
    await waitForText(driver, `${stem}.md`);
    await new Promise((r) => setTimeout(r, 2500));
    assert.deepEqual(notes(suite.library), all);
    assert.equal(readFileSync(renamed, "utf8"), text);
    assert.doesNotMatch(await driver.executeScript("return document.body.innerText"), /is no longer in your library|is kept as/);
  }

  it("takes words typed at once after New note, and renames the note to one file with no notice", async () => {
    const { driver } = suite.session;
    await driver.executeScript("window.quillomereTest.show('documents')");
    await (await button(driver, "New note")).click();
    await waitForText(driver, "Markdown, saved in your library");
    // Typed at once, without a click: the keyboard is in the note, below its title.
    await driver.actions().sendKeys("gym plans").perform();
    await waitForText(driver, "Saved");
    assert.equal(readFileSync(join(suite.library, "untitled-note.md"), "utf8"), "# Untitled note\n\ngym plans\n");
    await shootScreen(driver, "note-new");
    await renamedAlone("gym", ["gym.md"], "# Untitled note\n\ngym plans\n");
  });

  it("renames a note made outside the app to one file with no notice", async () => {
    const { driver } = suite.session;
    writeFileSync(join(suite.library, "plan.md"), "# Plan\n\nFirst idea.\n");
    await driver.executeScript("window.quillomereTest.open('plan.md', 'documents')");
    await waitForText(driver, "Markdown, saved in your library");
    await typeAfter(driver, "First idea.", " more");
    await waitForText(driver, "Saved");
    await renamedAlone("budget", ["budget.md", "gym.md"], "# Plan\n\nFirst idea. more\n");
  });

  it("kept the console clean", async () => {
    assert.deepEqual(await problems(suite.session.driver), []);
  });
});
