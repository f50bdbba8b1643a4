// End to end: the program ends as soon as its window closes (through the
// window manager, or a SIGTERM as a logout sends) while the reading queue
// waits for a file that keeps the reader busy to its limit of a minute: the
// reading is given up, the statement read before it stays filed, and the
// next start opens a window at once. The only bound is the test's own wait,
// half the reader's limit.
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { call, folders, makePdfs, startProgram, waitFor } from "./session.mjs";

const REPORT = /AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:|fault in /;
// Far below the reader's limit of 60 s, far above a prompt end.
const END_WITHIN_MS = 30000;

describe("ending while a reading keeps the reader busy", () => {
  let f;
  let program = null;
  const files = ["march.pdf", "busy.pdf", "savings.pdf"];

  async function start() {
    program = await startProgram(f.env);
    return program.attach();
  }

  // Reads the first file, and has the second one keep the reader busy.
  async function readUntilBusy(driver) {
    await call(driver, "automation_keep_reader_busy", { path: "busy.pdf" });
    await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.__told = [];
      window.quillomere.listen("documents://progress", (p) => { window.__told.push(p); }).then(() => done());`);
    await call(driver, "queue_add", { paths: files });
    const told = await waitFor(async () => {
      const all = await driver.executeScript("return window.__told");
      return all.length >= 1 ? all : null;
    }, "the statement before the busy one announced");
    assert.equal(told[0].path, "march.pdf");
    assert.equal(told[0].error, null, JSON.stringify(told[0]));
    assert.equal(told.length, 1, "nothing after the busy reading was announced");
  }

  async function endsPromptly(what, end) {
    const how = program.exited();
    end();
    const ended = await Promise.race([how, new Promise((r) => setTimeout(() => r("still running"), END_WITHIN_MS))]);
    const output = program.output();
    await program.stop();
    program = null;
    assert.deepEqual(ended, { code: 0, signal: null }, `${what}: ${output.slice(-2000)}`);
    assert.doesNotMatch(output, REPORT, `${what}: ${output.slice(-4000)}`);
  }

  before(() => {
    f = folders();
    const pdfs = join(f.root, "pdfs");
    makePdfs(pdfs);
    const library = join(f.root, "library");
    mkdirSync(library);
    copyFileSync(join(pdfs, "march.pdf"), join(library, "march.pdf"));
    copyFileSync(join(pdfs, "april.pdf"), join(library, "busy.pdf"));
    copyFileSync(join(pdfs, "savings.pdf"), join(library, "savings.pdf"));
    f.library = library;
  });

  after(async () => {
    await program?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("ends when the window closes, and the next start has the statement filed before", async () => {
    const driver = await start();
    await call(driver, "library_choose_root", { path: f.library });
    await readUntilBusy(driver);
    await endsPromptly("closing the window", () => program.closeWindow());

    const next = await start();
    const rows = await call(next, "documents_list");
    const of = (path) => rows.find((d) => d.path === path);
    assert.ok(of("march.pdf")?.transactions > 0, JSON.stringify(rows));
    assert.ok(!(of("busy.pdf")?.transactions > 0), "the reading given up was not filed");
    await endsPromptly("closing the window of the next start", () => program.closeWindow());
  });

  it("ends on SIGTERM while the reading is busy", async () => {
    const driver = await start();
    await readUntilBusy(driver);
    await endsPromptly("SIGTERM", () => process.kill(program.pid, "SIGTERM"));
  });
});
