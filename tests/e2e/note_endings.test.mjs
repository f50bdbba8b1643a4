// End to end: a note's last words are in its file however the program or the
// page ends normally. Words are typed into a note and, at once, without the
// second of quiet after which the editor writes by itself, the window is
// closed through the window manager (Alt+F4, twm's f.delete: the
// WM_DELETE_WINDOW a close button sends), the program is told to end as a
// logout tells it (SIGTERM), the page is reloaded, the session locks (a
// screen saver's ActiveChanged on the session bus) or the person locks the
// records by hand from Settings. Each time the note's bytes on disk hold the
// words: when the program has ended (with status 0 and no sanitizer report),
// once the page is back, or by the time the records are locked.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { Key } from "selenium-webdriver";
import { button } from "./page_checks.mjs";
import { call, folders, startProgram, waitFor } from "./session.mjs";

const passphrase = "quarry velvet lantern mosaic harbour";
// What a sanitizer, or a fault caught on a thread, writes to standard error.
const REPORT = /AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:|fault in /;
const NOTE = "# Plan\n\nFirst idea.\n";

const shell = (driver) =>
  waitFor(() => driver.executeScript("return !!document.querySelector('.main') && !!window.quillomereTest"), "the shell");

// Types `more` at the end of the note's paragraph "First idea." (in lower
// case: the driver's typed capitals arrive without their shift).
async function typeInNote(driver, more) {
  await driver.executeScript("window.quillomereTest.open('plan.md', 'documents')");
  await waitFor(
    () => driver.executeScript("return document.body.innerText.includes('Markdown, saved in your library')"),
    "the note to open",
  );
  await waitFor(async () => {
    const found = await driver.findElements({ xpath: "//*[contains(@class,'bn-inline-content') and normalize-space()='First idea.']" });
    if (found.length === 0) return false;
    await found[0].click();
    return true;
  }, "the note's paragraph");
  await driver.actions().sendKeys(Key.END, more).perform();
  // The editor has the words; nothing has written them yet.
  await waitFor(
    () => driver.executeScript(`return document.querySelector(".note").innerText.includes(arguments[0])`, more.trim()),
    "the words in the editor",
  );
}

const locked = (driver) =>
  waitFor(async () => {
    const answer = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.quillomere.invoke("vault_state", {}).then(done, () => done(null));`,
    );
    return answer !== null && answer.protected && !answer.unlocked;
  }, "the records to lock");

describe("a note's last words are written however the program or the page ends", () => {
  let f;
  let program = null;
  let note;

  // Starts the program, unlocks its records and waits for the shell.
  async function start() {
    // A case that failed may have left its program running.
    await program?.stop();
    program = await startProgram(f.env);
    const driver = await program.attach();
    await call(driver, "vault_unlock", { passphrase });
    await shell(driver);
    return driver;
  }

  // Waits for the program to end on its own and checks how it ended.
  async function ended() {
    const how = await program.exited();
    const output = program.output();
    await program.stop();
    program = null;
    assert.doesNotMatch(output, REPORT);
    assert.deepEqual(how, { code: 0, signal: null }, output.slice(-2000));
  }

  before(async () => {
    f = folders();
    const library = join(f.root, "library");
    mkdirSync(library);
    note = join(library, "plan.md");
    writeFileSync(note, NOTE);
    program = await startProgram(f.env);
    const driver = await program.attach();
    await call(driver, "library_choose_root", { path: library });
    await call(driver, "vault_protect", { passphrase });
    await program.stop();
    program = null;
  });

  after(async () => {
    await program?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  // [the end, the words typed, what ends the page or the program, what is waited
  // for after it: the program's own end ("ended"), or a state the window shows]
  const ENDS = [
    ["when the window is closed through the window manager at once", " closed at once", () => program.closeWindow(), "ended"],
    ["when the program is told to end, as a logout tells it", " at logout", () => process.kill(program.pid, "SIGTERM"), "ended"],
    ["before the page is reloaded", " before a reload", (driver) => driver.navigate().refresh(), shell],
    [
      "before the session's lock locks the records",
      " as the screen locks",
      () =>
        execFileSync("dbus-send", [
          "--session",
          "--type=signal",
          "/org/freedesktop/ScreenSaver",
          "org.freedesktop.ScreenSaver.ActiveChanged",
          "boolean:true",
        ]),
      locked,
    ],
    [
      "before the records are locked by hand",
      " locked by hand",
      async (driver) => {
        await driver.executeScript("window.quillomereTest.show('settings')");
        await (await button(driver, "Lock now")).click();
      },
      locked,
    ],
  ];

  for (const [what, words, end, after] of ENDS) {
    it(`writes them ${what}`, async () => {
      writeFileSync(note, NOTE);
      const driver = await start();
      await typeInNote(driver, words);
      await end(driver);
      if (after === "ended") {
        await ended();
      } else {
        // The page or the records went on: the words were in the file by then.
        await after(driver);
      }
      assert.equal(readFileSync(note, "utf8"), `# Plan\n\nFirst idea.${words}\n`);
      if (program === null) return;
      program.closeWindow();
      await ended();
    });
  }
});
