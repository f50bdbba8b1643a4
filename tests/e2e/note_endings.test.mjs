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

  it("writes them when the window is closed through the window manager at once", async () => {
    writeFileSync(note, NOTE);
    const driver = await start();
    await typeInNote(driver, " closed at once");
    program.closeWindow();
    await ended();
    assert.equal(readFileSync(note, "utf8"), "# Plan\n\nFirst idea. closed at once\n");
  });

  it("writes them when the program is told to end, as a logout tells it", async () => {
    writeFileSync(note, NOTE);
    const driver = await start();
    await typeInNote(driver, " at logout");
    process.kill(program.pid, "SIGTERM");
    await ended();
    assert.equal(readFileSync(note, "utf8"), "# Plan\n\nFirst idea. at logout\n");
  });

  it("writes them before the page is reloaded", async () => {
    writeFileSync(note, NOTE);
    const driver = await start();
    await typeInNote(driver, " before a reload");
    await driver.navigate().refresh();
    await shell(driver);
    assert.equal(readFileSync(note, "utf8"), "# Plan\n\nFirst idea. before a reload\n");
    program.closeWindow();
    await ended();
  });

  it("writes them before the session's lock locks the records", async () => {
    writeFileSync(note, NOTE);
    const driver = await start();
    await typeInNote(driver, " as the screen locks");
    execFileSync("dbus-send", [
      "--session",
      "--type=signal",
      "/org/freedesktop/ScreenSaver",
      "org.freedesktop.ScreenSaver.ActiveChanged",
      "boolean:true",
    ]);
    await locked(driver);
    assert.equal(readFileSync(note, "utf8"), "# Plan\n\nFirst idea. as the screen locks\n");
    program.closeWindow();
    await ended();
  });

  it("writes them before the records are locked by hand", async () => {
    writeFileSync(note, NOTE);
    const driver = await start();
    await typeInNote(driver, " locked by hand");
    await driver.executeScript("window.quillomereTest.show('settings')");
    await waitFor(async () => {
      const found = await driver.findElements({ xpath: "//button[normalize-space()='Lock now']" });
      if (found.length === 0) return false;
      await found[0].click();
      return true;
    }, "the button Lock now");
    await locked(driver);
    assert.equal(readFileSync(note, "utf8"), "# Plan\n\nFirst idea. locked by hand\n");
    program.closeWindow();
    await ended();
  });
});
