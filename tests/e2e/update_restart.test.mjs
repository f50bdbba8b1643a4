// End to end: the restart after an installed update ends a page that stopped
// answering, as closing the window does. The page's process is stopped
// (SIGSTOP, as a debugger or a frozen session leaves it) and the program told
// to restart as an install tells it (SIGUSR1, which only a build made for the
// window tests answers so): the page cannot write what it holds, so after its
// five seconds' bound the window ends the stopped process before the program
// starts again in its place, and the program comes up again with a page of
// its own, with no sanitizer report.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { folders, processInfo, startProgram, waitFor } from "./session.mjs";

// What a sanitizer, or a fault caught on a thread, writes to standard error.
const REPORT = /AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:|fault in /;

// A process that has ended: gone, or a zombie nobody waits for.
const ended = (pid) => {
  const info = processInfo(pid);
  return info === null || info.state === "Z";
};

describe("the restart after an update", () => {
  let f;
  let program = null;
  let stopped = [];

  before(() => {
    f = folders();
  });

  after(async () => {
    // Whatever this test left, a stopped process above all, is let go and ended.
    for (const pid of stopped) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {}
    }
    await program?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("ends a page that stopped answering before the program starts again", async () => {
    program = await startProgram(f.env);
    const driver = await program.attach();
    await waitFor(() => driver.executeScript("return !!document.querySelector('.main, .gate, #root > *')"), "the page");
    await waitFor(() => program.pageConnected(), "the page's process connected to the window");
    const pages = program.webProcesses().map(({ pid }) => pid);
    assert.equal(pages.length, 1);
    process.kill(pages[0], "SIGSTOP");
    stopped = pages;
    await waitFor(() => processInfo(pages[0])?.state === "T", "the page's process stopped");
    process.kill(program.pid, "SIGUSR1");
    await waitFor(() => /the window ends its page's process, which did not answer/.test(program.output()), "the window to end its page");
    assert.match(program.output(), /did not write what it held within 5000 ms/);
    await waitFor(() => ended(pages[0]), "the stopped page's process to end", 10000);
    stopped = [];
    // The program started again in its own place, with a page of its own (the
    // ended one may stay a zombie: the image that started it is gone).
    await waitFor(
      () => program.webProcesses().filter(({ pid }) => pid !== pages[0] && !ended(pid)).length === 1,
      "the restarted program's page",
    );
    assert.equal(program.running(), true);
    assert.doesNotMatch(program.output(), REPORT);
  });
});
