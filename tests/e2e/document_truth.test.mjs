// End to end: files from which no figures come say what is true about them,
// in the real window, read by the reading queue through the PDF reader
// program. A scan (a page holding only an image), a letter that is no
// statement, an empty file and a text file named as a PDF are moved into the
// bank statements and read. None of them may say that its figures did not add
// up: the scan says there is no text to read, the letter that nothing on it
// was recognised as a table of transactions, and the other two that they could
// not be read as a PDF. The review list says the same in its line under each.
// Every page is shot in both themes and checked with axe-core; the console
// stays clean.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { bodyText, problems, reloadShell, screens, shootScreen, waitForText } from "./page_checks.mjs";
import { call, folders, makePdfs, readThroughQueue, startSession } from "./session.mjs";

const NOT_ADDED_UP = "did not add up";

// Each file, what its page says and what its line in the review list says.
const FILES = {
  "scan.pdf": {
    page: "This looks like a scan or a photo, so there is no text to read and nothing has been stored as fact.",
    listed: "A scan or a photo: there is no text to read",
  },
  "letter.pdf": {
    page: "Nothing on this document was recognised as a table of transactions, so nothing has been stored as fact.",
    listed: "Nothing on it was recognised as a table of transactions",
  },
  "empty.pdf": {
    page: "This file could not be read as a PDF (it may be empty, damaged or another kind of file), so nothing has been stored as fact.",
    listed: "This file could not be read as a PDF",
  },
  "notes.pdf": {
    page: "This file could not be read as a PDF (it may be empty, damaged or another kind of file), so nothing has been stored as fact.",
    listed: "This file could not be read as a PDF",
  },
};
const NAMES = Object.keys(FILES);

const open = (driver, path, from) => driver.executeScript("window.quillomereTest.open(arguments[0], arguments[1])", path, from);
const show = (driver, view) => driver.executeScript("window.quillomereTest.show(arguments[0])", view);

describe("what the page says of files from which no figures came", () => {
  let f;
  let session;

  before(async () => {
    f = folders();
    mkdirSync(screens, { recursive: true });
    const source = join(f.root, "downloads");
    mkdirSync(source);
    makePdfs(source, { withLetter: true });
    writeFileSync(join(source, "empty.pdf"), "");
    writeFileSync(join(source, "notes.pdf"), "Shopping: milk, bread, 3 eggs. Not a PDF at all.\n");

    session = await startSession(f.env);
    const { driver } = session;
    await call(driver, "library_choose_root", { path: join(f.root, "library") });
    for (const name of NAMES) {
      const outcome = await call(driver, "library_import_file", { source: join(source, name) });
      assert.equal(outcome.status, "imported", JSON.stringify(outcome));
      assert.equal(outcome.name, name);
      // As moving a file into the bank statements does before it is read.
      await call(driver, "documents_set_type", { relative: name, docType: "bank_statement" });
    }
    const progress = await readThroughQueue(driver, NAMES);
    const byPath = new Map(progress.map((p) => [p.path, p]));
    assert.equal(byPath.get("scan.pdf").filed?.is_scan, true, JSON.stringify(byPath.get("scan.pdf")));
    assert.equal(byPath.get("letter.pdf").filed?.verified, false, JSON.stringify(byPath.get("letter.pdf")));
    for (const name of ["empty.pdf", "notes.pdf"]) assert.ok(byPath.get(name).error, `${name}: ${JSON.stringify(byPath.get(name))}`);

    const listed = new Map((await call(driver, "documents_list")).map((d) => [d.path, d]));
    assert.deepEqual(
      NAMES.map((name) => [name, listed.get(name)?.reading]),
      [
        ["scan.pdf", "scan"],
        ["letter.pdf", "no_table"],
        ["empty.pdf", "unreadable"],
        ["notes.pdf", "unreadable"],
      ],
    );
    await reloadShell(driver);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("lists each among the documents to check with what became of it", async () => {
    const { driver } = session;
    await show(driver, "review");
    await waitForText(driver, "Documents to check");
    for (const name of NAMES) await waitForText(driver, FILES[name].listed);
    const text = await bodyText(driver);
    for (const name of NAMES) assert.ok(text.includes(name), name);
    assert.ok(!text.includes(NOT_ADDED_UP), text);
    await shootScreen(driver, "review-nothing-read");
  });

  it("says on each one's page what is true, never that its figures did not add up", async () => {
    const { driver } = session;
    for (const name of NAMES) {
      await open(driver, name, "review");
      await waitForText(driver, FILES[name].page);
      const text = await bodyText(driver);
      assert.ok(!text.includes(NOT_ADDED_UP), `${name}: ${text}`);
      assert.ok(!text.includes("Figures"), `${name} shows no figures: ${text}`);
      await shootScreen(driver, `document-${name.replace(/\.pdf$/, "")}`);
    }
    assert.deepEqual(await problems(driver), []);
  });
});
