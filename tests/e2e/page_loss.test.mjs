// The window's page process ended from outside, as a crash ends it (SIGKILL:
// the process's script engine would catch a SIGSEGV sent by another process).
// The window says why on standard error, loads the page again with a notice
// of what may not have been kept, and the page shows the lock state the core
// holds; a page that ends three times within a minute is not loaded again and
// the window shows a plain message instead. The program is started by the
// test and the driver attaches to it, since a WebDriver session ends with the
// page it drove.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, describe, it } from "node:test";
import { screens, shootScreen } from "./page_checks.mjs";
import { call, folders, startProgram, waitFor } from "./session.mjs";

const passphrase = "quarry velvet lantern mosaic harbour";
const NOTICE =
  "The window had to be reloaded because its page crashed. " +
  "A note's text typed in the last seconds before it was saved may not have been kept.";

// Ends the page's process and waits until the window has said so, `count`
// ends in all, and has started the page's next process.
async function endPage(program, count) {
  const before = program.webProcesses();
  assert.equal(before.length, 1, `one page process runs: ${JSON.stringify(before)}`);
  process.kill(before[0].pid, "SIGKILL");
  await waitFor(() => program.pageEnds().length >= count, "the window to notice that its page ended");
  assert.deepEqual(program.pageEnds().slice(-1), ["it crashed"]);
}

const shown = (driver) =>
  driver.executeScript(
    `const notice = document.querySelector("[data-reloaded]");
     return {
       notice: notice ? notice.textContent : null,
       heading: document.querySelector("h1")?.textContent ?? null,
       shell: !!document.querySelector(".rail"),
     };`,
  );

describe("the page's process ends", () => {
  let program = null;
  after(async () => {
    await program?.stop();
  });

  it("loads the page again with a notice, unlocked or locked as the core holds it", async () => {
    mkdirSync(screens, { recursive: true });
    const f = folders();
    program = await startProgram(f.env);
    let driver = await program.attach();
    const library = join(f.root, "library");
    mkdirSync(library);
    await call(driver, "library_choose_root", { path: library });
    await call(driver, "vault_protect", { passphrase });

    await endPage(program, 1);
    assert.match(program.output(), /the window's page is loaded again/);
    driver = await program.attach();
    let page = await waitFor(async () => {
      const s = await shown(driver);
      return s.shell && s.notice !== null && s;
    }, "the reloaded shell with its notice");
    assert.ok(page.notice.includes(NOTICE), page.notice);
    assert.equal((await call(driver, "vault_state")).unlocked, true);
    await shootScreen(driver, "reloaded-home");

    await call(driver, "vault_lock");
    await endPage(program, 2);
    driver = await program.attach();
    page = await waitFor(async () => {
      const s = await shown(driver);
      return s.heading === "Quillomere is locked" && s.notice !== null && s;
    }, "the reloaded unlock screen with its notice");
    assert.ok(page.notice.includes(NOTICE), page.notice);
    assert.equal(page.shell, false);
    await shootScreen(driver, "reloaded-unlock");
    assert.equal(program.running(), true, "the program stays up");
    await program.stop();
    program = null;
  });

  it("shows a plain message instead of loading a page that ended three times within a minute", async () => {
    const f = folders();
    program = await startProgram(f.env);
    await program.attach();
    for (const count of [1, 2]) {
      await endPage(program, count);
      await waitFor(() => program.pageConnected(), "the page's next process");
    }
    await endPage(program, 3);
    const message = await waitFor(
      () => /^the window shows: (.*)$/m.exec(program.output())?.[1],
      "the window's plain message",
    );
    assert.equal(
      message,
      "The page inside this window ended three times within a minute, the last time because it crashed. " +
        "It is not loaded again. Records protected by a passphrase are locked. Quit Quillomere and open it again.",
    );
    assert.match(program.output(), /the window's page ended 3 times within a minute; it is not loaded again/);
    assert.equal(program.pageEnds().length, 3);
    assert.equal(program.running(), true, "the program stays up, its window showing the message");
  });
});
