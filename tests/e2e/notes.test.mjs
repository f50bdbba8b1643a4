// End to end: the note editor never loses what the person wrote. Text typed
// while the editor asks about a change made outside, then "Done": the outside
// version stays in the note and the person's version is kept beside it, named
// in the notice above the views. Notes written in other programs ("-"
// bullets, `__bold__`, a fence without a language, CRLF line ends, paragraphs
// wrapped by hand) edited by one character change by that character alone on
// disk, with nothing kept beside them, and a wrapped paragraph shows no space
// at the start of its lines. An ordinary markdown note the editor cannot write
// back as it was (front matter, a comment holding private text, inline HTML,
// an aligned table, a script link) edited by one character and left at once
// with "Done": every byte of it is kept beside the note before the editor
// first writes it, and the notice saying the note was rewritten, what changed
// and where the note as it was is kept stays where the person lands until
// they dismiss it. Each changed screen is shot in both themes, at 1280×800
// and 960×640, and checked with axe-core; the console stays clean.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { noteSuite, typeAfter } from "./note_session.mjs";
import { bodyText, problems, shootScreen, waitForText } from "./page_checks.mjs";
import { waitFor } from "./session.mjs";

async function click(driver, text) {
  await waitFor(async () => {
    const found = await driver.findElements({ xpath: `//button[normalize-space()=${JSON.stringify(text)}]` });
    for (const b of found) {
      if ((await b.isDisplayed()) && (await b.isEnabled())) {
        await b.click();
        return true;
      }
    }
    return false;
  }, `a click on the button "${text}"`);
}

const open = (driver, path) => driver.executeScript("window.quillomereTest.open(arguments[0], arguments[1])", path, "documents");

const CONFLICT = "This note changed outside the app while you were editing it. Nothing has been overwritten yet.";

describe("the note editor keeps what the person wrote", () => {
  const suite = noteSuite();

  it("keeps text typed while a change made outside waits for an answer, when Done is pressed", async () => {
    const { driver } = suite.session;
    const note = join(suite.library, "plan.md");
    writeFileSync(note, "# Plan\n\nFirst idea.\n");
    await open(driver, "plan.md");
    await waitForText(driver, "Markdown, saved in your library");
    await typeAfter(driver, "First idea.", " mine");
    await waitFor(() => readFileSync(note, "utf8") === "# Plan\n\nFirst idea. mine\n", "the change written to the file");

    // A change of the editor waits while the file is changed outside: the editor asks.
    await typeAfter(driver, "First idea. mine", " more");
    writeFileSync(note, "# Plan\n\nTheirs.\n");
    await waitForText(driver, CONFLICT);
    // Typed while the question waits; nothing is written meanwhile.
    await typeAfter(driver, "First idea. mine more", " still");
    await new Promise((r) => setTimeout(r, 2000));
    assert.equal(readFileSync(note, "utf8"), "# Plan\n\nTheirs.\n");

    await click(driver, "Done");
    const kept = join(suite.library, "plan (2).md");
    await waitFor(() => existsSync(kept), "the person's version beside the note");
    assert.equal(readFileSync(kept, "utf8"), "# Plan\n\nFirst idea. mine more still\n");
    assert.equal(readFileSync(note, "utf8"), "# Plan\n\nTheirs.\n", "the outside version stays in the note");
    await waitForText(driver, "“plan.md” changed outside the app while you were editing it, so your version is kept beside it as “plan (2).md”.");
    await shootScreen(driver, "note-kept-mine");
    await click(driver, "Dismiss");
  });

  it("writes notes written in other programs back in their own spelling, changed by one character alone", async () => {
    const { driver } = suite.session;
    // [file, its text, the paragraph typed after, its text after one typed "x"]
    const notes = [
      ["shopping.md", "# Shopping\n\n- milk\n- eggs\n", "eggs", "# Shopping\n\n- milk\n- eggsx\n"],
      ["rent.md", "# Rent\n\nPay the __rent__ on time.\n", "Pay the rent on time.", "# Rent\n\nPay the __rent__ on time.x\n"],
      ["commands.md", "# Commands\n\n```\nls -l\n```\n\nlist the folder.\n", "list the folder.", "# Commands\n\n```\nls -l\n```\n\nlist the folder.x\n"],
      ["windows.md", "# Windows\r\n\r\n- first\r\n- second\r\n", "second", "# Windows\r\n\r\n- first\r\n- secondx\r\n"],
    ];
    for (const [name, text] of notes) writeFileSync(join(suite.library, name), text);
    for (const [name, , line, edited] of notes) {
      await open(driver, name);
      await waitForText(driver, "Markdown, saved in your library");
      await typeAfter(driver, line, "x");
      const note = join(suite.library, name);
      await waitFor(() => readFileSync(note, "utf8") === edited, `${name} written with the one character typed`);
      await click(driver, "Done");
    }
    const stems = notes.map(([name]) => name.replace(/\.md$/, ""));
    const kept = readdirSync(suite.library).filter((name) => stems.some((stem) => name.startsWith(`${stem} (`)));
    assert.deepEqual(kept, [], "nothing kept beside notes written back in their own spelling");
  });

  it("writes hard-wrapped paragraphs back with their lines broken as they were, changed by one character alone", async () => {
    const { driver } = suite.session;
    // [file, its text, its last paragraph's lines as shown, the text after one "x" typed at the note's end]
    const notes = [
      ["wrapped.md", "# Rent\n\npay the rent\non the first\nof the month.\n", ["pay the rent", "on the first", "of the month."], "# Rent\n\npay the rent\non the first\nof the month.x\n"],
      ["twolines.md", "first line\r\nsecond line\r\n", ["first line", "second line"], "first line\r\nsecond linex\r\n"],
    ];
    for (const [name, text] of notes) writeFileSync(join(suite.library, name), text);
    for (const [name, , lines, edited] of notes) {
      await open(driver, name);
      await waitForText(driver, "Markdown, saved in your library");
      // Each line as the person sees it, with no space at its start.
      const shown = () =>
        driver.executeScript(`const all = document.querySelectorAll(".note .bn-inline-content"); return all[all.length - 1].innerText;`);
      await waitFor(async () => (await shown()).includes(lines[lines.length - 1]), `the last line of ${name}`);
      assert.deepEqual((await shown()).split("\n").filter((line) => line !== ""), lines);
      await waitFor(async () => {
        const found = await driver.findElements({ css: ".note .bn-inline-content" });
        if (found.length === 0) return false;
        await found[found.length - 1].click();
        return true;
      }, `the paragraph of ${name}`);
      await driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).sendKeys("x").perform();
      const note = join(suite.library, name);
      await waitFor(() => readFileSync(note, "utf8") === edited, `${name} written with the one character typed`);
      await click(driver, "Done");
    }
    const kept = readdirSync(suite.library).filter((name) => name.startsWith("wrapped (") || name.startsWith("twolines ("));
    assert.deepEqual(kept, [], "nothing kept beside hard-wrapped notes");
  });

  // Left with "Done" at once, while the first write is still to come, or
  // after it, once the note is saved: either way the notice comes with the
  // person to the screen they return to, and stays until they dismiss it.
  for (const [name, at, wait] of [
    ["household", "at once", false],
    ["garden", "once saved", true],
  ]) {
    it(`keeps an ordinary markdown note as it was beside it when one character is typed and Done pressed ${at}, and says so where the person lands`, async () => {
      const { driver } = suite.session;
      const original = [
        "---",
        `title: ${name}`,
        "tags: [bank, 2026]",
        "---",
        "",
        `# ${name}`,
        "",
        "<!-- private: the safe's code is 4821 -->",
        "",
        "Save with <kbd>Ctrl</kbd>+<kbd>S</kbd>.",
        "",
        "| Item | Cost |",
        "|:-----|-----:|",
        "| Tea  |  3.50 |",
        "",
        "[Do not click](javascript:alert(1))",
        "",
        "first idea.",
        "",
      ].join("\n");
      const note = join(suite.library, `${name}.md`);
      const copy = join(suite.library, `${name} (2).md`);
      writeFileSync(note, original);
      await open(driver, `${name}.md`);
      await waitForText(driver, "Markdown, saved in your library");
      await new Promise((r) => setTimeout(r, 1500));
      assert.equal(existsSync(copy), false, "opening alone keeps no copy");
      assert.equal(readFileSync(note, "utf8"), original, "opening alone writes nothing");

      await typeAfter(driver, "first idea.", "x");
      if (wait) await waitForText(driver, "Saved");
      await click(driver, "Done");
      await waitFor(() => readFileSync(note, "utf8").includes("first idea.x"), "the change written to the file");
      assert.equal(readFileSync(copy, "utf8"), original, "every byte of the note as it was, beside it");
      const notice = `“${name}.md” was rewritten by the editor, which changed the front matter, a comment, HTML and more; the note as it was is kept as “${name} (2).md”.`;
      await waitForText(driver, notice);
      // Still there a while later, on the screen the person came back to.
      await new Promise((r) => setTimeout(r, 2000));
      assert.equal((await bodyText(driver)).includes(notice), true, "the notice stays after Done");
      assert.equal(await driver.executeScript("return !!document.querySelector('.note')"), false, "the note is closed");
      if (!wait) await shootScreen(driver, "note-kept-original");
      await click(driver, "Dismiss");
      await waitFor(async () => !(await bodyText(driver)).includes(notice), "the notice dismissed");
    });
  }

  it("says both notes the editor rewrote, the second's sentence under the first's, until dismissed", async () => {
    const { driver } = suite.session;
    const names = ["budget", "holidays"];
    for (const name of names) {
      writeFileSync(join(suite.library, `${name}.md`), `---\ntitle: ${name}\n---\n\n# ${name}\n\nfirst idea.\n`);
    }
    const sentence = (name) =>
      `“${name}.md” was rewritten by the editor, which changed the front matter; the note as it was is kept as “${name} (2).md”.`;
    for (const name of names) {
      await open(driver, `${name}.md`);
      await waitForText(driver, "Markdown, saved in your library");
      await typeAfter(driver, "first idea.", "x");
      await waitForText(driver, "Saved");
      await click(driver, "Done");
      await waitForText(driver, sentence(name));
    }
    // One notice holds both, in the order they were said.
    const said = await driver.executeScript(
      `return [...document.querySelectorAll(".main__banner .notice__body")].map((n) => n.innerText)`,
    );
    assert.deepEqual(said.filter((text) => text.includes("was rewritten")), [names.map(sentence).join("\n")]);
    for (const name of names) assert.ok(existsSync(join(suite.library, `${name} (2).md`)), `${name} as it was, beside it`);
    await shootScreen(driver, "note-kept-two");
    await click(driver, "Dismiss");
    await waitFor(async () => !(await bodyText(driver)).includes("was rewritten"), "both sentences dismissed");
  });

  it("kept the console clean", async () => {
    assert.deepEqual(await problems(suite.session.driver), []);
  });
});
