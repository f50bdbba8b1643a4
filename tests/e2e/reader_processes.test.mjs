// End to end: which process reads each statement. The real window imports the
// tests' statement PDFs and its reading queue reads a batch of them (some
// twice, as a person may queue a file again); the test build names, for every
// reading, the reader program and the process that read the document. One
// reader program serves the batch, every document is read by a process of
// its own that read no other, and none of those processes outlives its
// document. A single reading, the locked statement opened with its password,
// is read by a fresh process too.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { basename, join } from "node:path";
import { call, folders, makePdfs, readThroughQueue, startSession } from "./session.mjs";

const files = ["march.pdf", "april.pdf", "savings.pdf", "locked.pdf", "scan.pdf", "unchecked.pdf", "held.pdf"];
const batch = [...files, "march.pdf", "april.pdf", "savings.pdf"];

// The log's lines as {reader, child, file}.
function readings(log) {
  if (!existsSync(log)) return [];
  return readFileSync(log, "utf8")
    .trim()
    .split("\n")
    .filter(Boolean)
    .map((line) => {
      const [reader, child, ...path] = line.split(" ");
      return { reader: Number(reader), child: Number(child), file: basename(path.join(" ")) };
    });
}

// True while `pid` names a live (not yet reaped or still running) process.
function alive(pid) {
  try {
    return !/^State:\s*[ZX]/m.test(readFileSync(`/proc/${pid}/status`, "utf8"));
  } catch {
    return false;
  }
}

describe("the processes that read a batch of statements", () => {
  let f;
  let session;
  let log;

  before(async () => {
    f = folders();
    log = join(f.root, "readings.log");
    const source = join(f.root, "downloads");
    mkdirSync(source);
    makePdfs(source, { withReview: true });
    session = await startSession({ ...f.env, QUILLOMERE_TEST_READER_LOG: log });
    const { driver } = session;
    await call(driver, "library_choose_root", { path: join(f.root, "library") });
    for (const name of files) {
      const outcome = await call(driver, "library_import_file", { source: join(source, name) });
      assert.equal(outcome.status, "imported", `${name}: ${JSON.stringify(outcome)}`);
    }
    await readThroughQueue(driver, batch);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true });
  });

  it("reads every document of the batch without an error", async () => {
    const progress = await session.driver.executeScript("return window.__progress");
    assert.deepEqual(progress.map((p) => p.path), batch);
    for (const p of progress) assert.equal(p.error, null, `${p.path}: ${p.error}`);
  });

  it("reads each document in a process of its own under one reader program", async () => {
    const seen = readings(log);
    assert.deepEqual(seen.map((r) => r.file), batch);
    const readers = new Set(seen.map((r) => r.reader));
    assert.equal(readers.size, 1, `one reader program for the batch: ${[...readers]}`);
    const [reader] = readers;
    assert.ok(reader > 0);
    const children = seen.map((r) => r.child);
    for (const child of children) {
      assert.ok(child > 0, `every reading names its process: ${JSON.stringify(seen)}`);
      assert.notEqual(child, reader);
    }
    assert.equal(new Set(children).size, batch.length, `no process read two documents: ${JSON.stringify(seen)}`);
    // The queue is idle: the reader program has ended and no reading process
    // is left behind.
    for (const pid of [reader, ...children]) assert.equal(alive(pid), false, `process ${pid} has ended`);
    const names = session.processes().map((p) => p.name);
    assert.ok(!names.some((n) => n.startsWith("quillomere-pdf")), `no reader is left running: ${names}`);
  });

  it("reads a single document, the locked statement opened, in a fresh process", async () => {
    const before = readings(log);
    const opened = await call(session.driver, "documents_unlock", { relative: "locked.pdf", password: "secret" });
    assert.equal(opened.is_locked, false);
    assert.equal(opened.verified, true);
    const added = readings(log).slice(before.length);
    assert.equal(added.length, 1, JSON.stringify(added));
    assert.equal(added[0].file, "locked.pdf");
    const earlier = new Set(before.flatMap((r) => [r.reader, r.child]));
    assert.ok(!earlier.has(added[0].reader) && !earlier.has(added[0].child), JSON.stringify(added));
    assert.notEqual(added[0].child, added[0].reader);
  });
});
