// End to end: every process the program started ends with it, a frozen page's
// too. The page's process is stopped (SIGSTOP, as a debugger or a frozen
// session leaves it) and the program told to end as a logout tells it
// (SIGTERM): the page cannot write what it holds, so the program goes on
// after its five seconds' bound and ends with status 0 and no sanitizer
// report, and no process it started, the stopped page's above all, is left
// running after it. The restart after an installed update (SIGUSR2 tells it,
// in a build made for the window tests only) ends the stopped page the same
// way before the program starts again in its place, and the program started
// again reaps it and every other process the image before it started: none is
// left a zombie below it.
import assert from "node:assert/strict";
import { readdirSync, readFileSync, rmSync } from "node:fs";
import { afterEach, beforeEach, describe, it } from "node:test";
import { folders, startProgram, waitFor } from "./session.mjs";

// What a sanitizer, or a fault caught on a thread, writes to standard error.
const REPORT = /AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:|fault in /;

// Every process below `pid`, by id.
function descendants(pid) {
  const parents = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const info = stateOf(name);
    if (info) parents.set(Number(name), info.ppid);
  }
  const out = [];
  const queue = [pid];
  while (queue.length) {
    const of = queue.shift();
    for (const [child, parent] of parents) {
      if (parent !== of) continue;
      out.push(child);
      queue.push(child);
    }
  }
  return out;
}

// The state letter and parent of a process, null once it is gone.
function stateOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return { state: fields[0], ppid: Number(fields[1]) };
  } catch {
    return null;
  }
}

// A process that has ended: gone, or a zombie waiting for whoever adopted it.
const ended = (pid) => {
  const info = stateOf(pid);
  return info === null || info.state === "Z";
};

describe("a frozen page", () => {
  let f;
  let program = null;
  let stopped = [];

  beforeEach(() => {
    f = folders();
  });

  afterEach(async () => {
    // Whatever the test left, a stopped process above all, is let go and ended.
    for (const pid of stopped) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {}
    }
    stopped = [];
    await program?.stop();
    program = null;
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  // Starts the program, waits for its page, and stops the page's process: its id.
  async function startWithAFrozenPage() {
    program = await startProgram(f.env);
    const driver = await program.attach();
    await waitFor(() => driver.executeScript("return !!document.querySelector('.main, .gate, #root > *')"), "the page");
    await waitFor(() => program.pageConnected(), "the page's process connected to the window");
    const pages = program.webProcesses().map(({ pid }) => pid);
    assert.equal(pages.length, 1);
    process.kill(pages[0], "SIGSTOP");
    stopped = pages;
    await waitFor(() => stateOf(pages[0])?.state === "T", "the page's process stopped");
    return pages[0];
  }

  it("ends with the program when the program is told to end", async () => {
    const page = await startWithAFrozenPage();
    const children = descendants(program.pid);
    assert.ok(children.includes(page));
    process.kill(program.pid, "SIGTERM");
    // A process left running holds the program's standard error open, so its end is not waited for unbounded.
    const how = await Promise.race([program.exited(), new Promise((r) => setTimeout(() => r(null), 20000))]);
    const left = () => children.filter((pid) => !ended(pid)).map((pid) => `${pid} (${stateOf(pid)?.state})`);
    assert.notEqual(how, null, `the program's end was not seen; still running: ${left().join(", ")}`);
    const output = program.output();
    assert.doesNotMatch(output, REPORT);
    assert.deepEqual(how, { code: 0, signal: null }, output.slice(-2000));
    assert.match(output, /did not write what it held within 5000 ms/);
    // The processes end as the program's connections to them close; a few seconds is plenty.
    await waitFor(() => children.every(ended), "every process the program started to end", 10000).catch(() => {
      throw new Error(`still running after the program ended: ${left().join(", ")}`);
    });
    stopped = [];
  });

  it("is ended by the restart after an update before the program starts again", async () => {
    const page = await startWithAFrozenPage();
    process.kill(program.pid, "SIGUSR2");
    await waitFor(() => /the window ends its page's process, which did not answer/.test(program.output()), "the window to end its page");
    assert.match(program.output(), /did not write what it held within 5000 ms/);
    await waitFor(() => ended(page), "the stopped page's process to end", 10000);
    stopped = [];
    // The program started again in its own place, with a page of its own.
    await waitFor(
      () => program.webProcesses().filter(({ pid }) => pid !== page && !ended(pid)).length === 1,
      "the restarted program's page",
    );
    // The ended page is reaped by the image that came after the one that started it.
    const zombies = () => descendants(program.pid).filter((pid) => stateOf(pid)?.state === "Z");
    await waitFor(() => stateOf(page) === null, "the ended page to be reaped", 10000).catch(() => {
      throw new Error(`the ended page is left ${stateOf(page)?.state}; zombies: ${zombies().join(", ")}`);
    });
    await waitFor(() => zombies().length === 0, "no zombie below the program", 10000).catch(() => {
      throw new Error(`zombies left below the restarted program: ${zombies().join(", ")}`);
    });
    assert.equal(program.running(), true);
    assert.doesNotMatch(program.output(), REPORT);
  });
});
