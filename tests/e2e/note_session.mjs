// What the note window tests share: a window at 1280×800 on a new, empty
// library folder, its console watched, and typing at the end of one of the
// open note's paragraphs.
import { mkdirSync, rmSync } from "node:fs";
import { after, before } from "node:test";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { screens, WATCH } from "./page_checks.mjs";
import { call, folders, startSession, waitFor } from "./session.mjs";

// Answers {f, session, library, end} once the page has loaded again on the
// shell; end() stops the session and removes the run's folders.
export async function noteSession() {
  const f = folders();
  mkdirSync(screens, { recursive: true });
  const session = await startSession(f.env);
  const { driver } = session;
  await driver.manage().window().setRect({ width: 1280, height: 800 });
  const library = join(f.root, "library");
  mkdirSync(library);
  await call(driver, "library_choose_root", { path: library });
  // The page learns of the library chosen behind its back on loading again.
  await driver.navigate().refresh();
  await waitFor(() => driver.executeScript(`return !!document.querySelector(".main") && !!window.quillomereTest`), "the shell");
  await driver.executeScript(WATCH);
  const end = async () => {
    await session.stop();
    rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  };
  return { f, session, library, end };
}

// Types at the end of the paragraph reading `text` (in lower case: the
// driver's typed capitals arrive without their shift).
export async function typeAfter(driver, text, more) {
  await waitFor(async () => {
    const found = await driver.findElements({ xpath: `//*[contains(@class,'bn-inline-content') and normalize-space()=${JSON.stringify(text)}]` });
    if (found.length === 0) return false;
    await found[0].click();
    return true;
  }, `the paragraph "${text}"`);
  await driver.actions().sendKeys(Key.END, more).perform();
}

// Starts a noteSession before the suite's tests and ends it after them;
// answers the object that holds {session, library} once they run.
export function noteSuite() {
  const held = {};
  before(async () => Object.assign(held, await noteSession()));
  after(() => held.end?.());
  return held;
}
