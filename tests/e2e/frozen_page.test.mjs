// End to end: every process the program started ends with it, a frozen page's
// too. The page's process is stopped (SIGSTOP, as a debugger or a frozen
// session leaves it) and the program told to end as a logout tells it
// (SIGTERM): the page cannot write what it holds, so the program goes on
// after its five seconds' bound and ends with status 0 and no sanitizer
// report, and no process it started, the stopped page's above all, is left
// running after it.
import assert from "node:assert/strict";
import { readdirSync, readFileSync, rmSync } from "node:fs";
import { after, before, describe, it } from "node:test";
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

  it("ends with the program when the program is told to end", async () => {
    program = await startProgram(f.env);
    const driver = await program.attach();
    await waitFor(() => driver.executeScript("return !!document.querySelector('.main, .gate, #root > *')"), "the page");
    await waitFor(() => program.pageConnected(), "the page's process connected to the window");
    const pages = program.webProcesses().map(({ pid }) => pid);
    assert.equal(pages.length, 1);
    const children = descendants(program.pid);
    assert.ok(children.includes(pages[0]));
    process.kill(pages[0], "SIGSTOP");
    stopped = pages;
    await waitFor(() => stateOf(pages[0])?.state === "T", "the page's process stopped");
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
});
