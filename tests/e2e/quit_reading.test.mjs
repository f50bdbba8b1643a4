// End to end: the program ends cleanly whatever its threads are doing when
// the window closes. A library of many real statement PDFs is read once; then,
// run after run, the window is closed through the window manager at a moment
// that varies between runs: while the reading queue reads a batch of them
// (after a random number of them was filed, none at all among the choices),
// and just after an unlock, while the start's check hashes the read
// statements against their records. Every time the program ends by itself
// with status 0 and writes no sanitizer report: every thread it started has
// been stopped and joined before its exit handlers run. The moment only
// varies what is tested; the test waits for nothing but the program's end.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { call, folders, makePdfs, readThroughQueue, startProgram, waitFor } from "./session.mjs";

const passphrase = "quarry velvet lantern mosaic harbour";
// What a sanitizer, or a fault caught on a thread, writes to standard error.
const REPORT = /AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:|fault in /;
// Statements the reader proves, copied under names of their own. Each copy
// carries an update of its own at its end: an object nothing refers to, a
// mebibyte of text naming the copy, so no two files hold the same bytes and
// the start's check takes a while to hash them all, as a real library does.
const PROVEN = ["march.pdf", "april.pdf", "savings.pdf"];
const COPIES = 40;
const PADDING = 1 << 20;
const QUITS = 8;

// `pdf` (written by the tests' builder: one cross-reference table, /Root 1 0 R)
// with an incremental update that adds one unused stream object of `size` bytes.
function withUnusedObject(pdf, copy, size) {
  const text = pdf.toString("latin1");
  const previous = Number(/startxref\s+(\d+)\s+%%EOF\s*$/.exec(text)[1]);
  const number = Number(/\/Size (\d+)/.exec(text.slice(text.lastIndexOf("trailer")))[1]);
  const head = Buffer.concat([pdf, Buffer.from("\n")]);
  const open = Buffer.from(`${number} 0 obj\n<< /Length ${size} >>\nstream\n`, "latin1");
  const body = Buffer.alloc(size, `copy ${copy} `);
  const close = Buffer.from("\nendstream\nendobj\n", "latin1");
  const xref = head.length + open.length + body.length + close.length;
  const update =
    `xref\n${number} 1\n${String(head.length).padStart(10, "0")} 00000 n \n` +
    `trailer\n<< /Size ${number + 1} /Root 1 0 R /Prev ${previous} >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.concat([head, open, body, close, Buffer.from(update, "latin1")]);
}

describe("quitting while the reading queue or the start's check runs", () => {
  let f;
  let program = null;
  let names;

  // Starts the program; answers the driver on its page.
  async function start() {
    program = await startProgram(f.env);
    return program.attach();
  }

  // Closes the window through the window manager and checks how the program ended.
  async function quit(what) {
    program.closeWindow();
    const how = await program.exited();
    const output = program.output();
    await program.stop();
    program = null;
    assert.doesNotMatch(output, REPORT, `${what}: ${output.slice(-4000)}`);
    assert.deepEqual(how, { code: 0, signal: null }, `${what}: ${output.slice(-2000)}`);
  }

  before(async () => {
    f = folders();
    const pdfs = join(f.root, "pdfs");
    makePdfs(pdfs);
    const library = join(f.root, "library");
    mkdirSync(library);
    names = [];
    for (let i = 0; i < COPIES; i++) {
      const from = PROVEN[i % PROVEN.length];
      const name = `statement-${String(i + 1).padStart(2, "0")}.pdf`;
      writeFileSync(join(library, name), withUnusedObject(readFileSync(join(pdfs, from)), i + 1, PADDING));
      names.push(name);
    }
    const driver = await start();
    await call(driver, "library_choose_root", { path: library });
    for (const p of await readThroughQueue(driver, names)) assert.equal(p.error, null, JSON.stringify(p));
    await call(driver, "vault_protect", { passphrase });
    await quit("the first run");
  });

  after(async () => {
    await program?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("ends cleanly when the window closes at random moments of a batch", async () => {
    for (let run = 1; run <= QUITS; run++) {
      const driver = await start();
      await call(driver, "vault_unlock", { passphrase });
      await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        window.__filed = 0;
        window.quillomere.listen("documents://progress", () => { window.__filed += 1; }).then(() => done());`);
      // Read again, as an update reads the library again.
      await call(driver, "queue_add", { paths: names });
      const filed = Math.floor(Math.random() * (names.length / 2));
      await waitFor(async () => (await driver.executeScript("return window.__filed")) >= filed, `${filed} statements filed`);
      await quit(`run ${run}, closed after ${filed} of ${names.length} statements were filed`);
    }
  });

  it("ends cleanly when the window closes just after an unlock, while the start's check may hash the statements", async () => {
    for (let run = 1; run <= QUITS; run++) {
      const driver = await start();
      await call(driver, "vault_unlock", { passphrase });
      // A random pause of a few milliseconds: the close lands before, during
      // or after the check, as it may for a person.
      await new Promise((r) => setTimeout(r, Math.floor(Math.random() * 40)));
      await quit(`run ${run} just after an unlock`);
    }
  });
});
