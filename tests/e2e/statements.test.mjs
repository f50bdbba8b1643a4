// End to end: statements read inside the running application. The real window
// adopts a library folder, imports the tests' statement PDFs, and its reading
// queue reads them through the PDF reader program, as a person's imports are
// read. Each proven statement must come back as a bank statement with the rows
// it prints, the locked one must ask for its password and open with it, and
// only the image-only file may be called a scan.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { call, folders, invoke, makePdfs, readThroughQueue, startSession } from "./session.mjs";

const statements = ["march.pdf", "april.pdf", "savings.pdf"];
const files = [...statements, "locked.pdf", "scan.pdf"];

describe("statements imported into the window", () => {
  let f;
  let session;
  let printed;

  before(async () => {
    f = folders();
    const source = join(f.root, "downloads");
    mkdirSync(source);
    printed = makePdfs(source);
    session = await startSession(f.env);
    const { driver } = session;
    await call(driver, "library_choose_root", { path: join(f.root, "library") });
    for (const name of files) {
      const outcome = await call(driver, "library_import_file", { source: join(source, name) });
      assert.equal(outcome.status, "imported", `${name}: ${JSON.stringify(outcome)}`);
      assert.equal(outcome.name, name);
    }
    // What the page does after an import.
    await readThroughQueue(driver, files);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true });
  });

  it("reads every file without an error", async () => {
    const progress = await session.driver.executeScript("return window.__progress");
    assert.deepEqual(progress.map((p) => p.path).sort(), [...files].sort());
    for (const p of progress) assert.equal(p.error, null, `${p.path}: ${p.error}`);
  });

  it("files each proven statement as a bank statement with the rows it prints", async () => {
    const { driver } = session;
    const listed = await call(driver, "documents_list");
    for (const name of statements) {
      const row = listed.find((d) => d.path === name);
      assert.ok(row, `${name} is listed`);
      const rows = printed.filter((p) => p.file === name);
      assert.equal(row.doc_type, "bank_statement", `${name}: ${JSON.stringify(row)}`);
      assert.equal(row.verified, true, `${name} is proven`);
      assert.equal(row.transactions, rows.length);

      const detail = await call(driver, "documents_detail", { relative: name });
      assert.equal(detail.verified, true);
      assert.deepEqual(
        detail.movements.map((m) => ({
          date: m.occurred_on,
          description: m.description,
          cents: m.direction === "out" ? -m.amount : m.amount,
        })),
        rows.map((r) => ({ date: r.date, description: r.description, cents: r.cents })),
        name,
      );
    }
  });

  it("asks for the locked statement's password and reads it with the right one", async () => {
    const { driver } = session;
    const listed = await call(driver, "documents_list");
    const locked = await call(driver, "documents_detail", { relative: "locked.pdf" });
    assert.ok(listed.find((d) => d.path === "locked.pdf"), "locked.pdf is listed");
    assert.equal(locked.verified, false);
    assert.match(JSON.stringify(locked.checks), /locked with a password/);

    assert.deepEqual(await invoke(driver, "documents_unlock", { relative: "locked.pdf", password: "wrong" }), {
      ok: false,
      error: "That password did not open it.",
    });
    const opened = await call(driver, "documents_unlock", { relative: "locked.pdf", password: "secret" });
    assert.equal(opened.is_locked, false);
    assert.equal(opened.doc_type, "bank_statement");
    assert.equal(opened.verified, true);
    assert.equal(opened.transactions, printed.filter((p) => p.file === "march.pdf").length);
  });

  it("calls only the file without text a scan", async () => {
    const { driver } = session;
    const progress = await driver.executeScript("return window.__progress");
    const scans = progress.filter((p) => p.filed?.is_scan).map((p) => p.path);
    assert.deepEqual(scans, ["scan.pdf"]);
    const locked = progress.find((p) => p.path === "locked.pdf");
    assert.equal(locked.filed.is_locked, true);
    assert.deepEqual(locked.filed.problems, ["this PDF is locked with a password"]);
  });
});
