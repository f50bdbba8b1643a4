// End to end: checking what the system read, in the real window. Two proven
// statements, one without a running balance (it waits for confirmation) and one
// whose arithmetic fails (held) are imported and read. The held one's page says
// what did not add up and on which page; the waiting one is discarded from the
// review list and read again from its page, a row is corrected (an impossible
// date never reaches the core), and it is confirmed and leaves the list. A
// proven statement's rows show in the ledger's sheet, date ascending, without
// the columns that say the same on every row, and the page's trail opens its
// folder or all folders. A receipt as a PDF and as a PNG is linked to two rows
// each and shows them. A note opens as blocks in the editor, whose chunk is
// fetched only then, is saved shortly after a change, reloads a change made
// outside while it has none of its own, asks instead of overwriting one made
// while it has, and a note that cannot be read opens read-only. Every screen is
// shot in both themes, at 1280×800 and 960×640, and checked with axe-core; the
// console stays clean.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { Key } from "selenium-webdriver";
import { bodyText, problems, screens, shootScreen, waitForHeading, waitForText, WATCH } from "./page_checks.mjs";
import { call, folders, invoke, libraryWithPdfs, startSession, waitFor } from "./session.mjs";

const waitForGone = (driver, text) =>
  waitFor(async () => !(await bodyText(driver)).includes(text), `the text "${text}" to go`);

async function button(driver, text, scope = "") {
  return waitFor(async () => {
    const found = await driver.findElements({ xpath: `${scope}//button[normalize-space()=${JSON.stringify(text)}]` });
    for (const b of found) if ((await b.isDisplayed()) && (await b.isEnabled())) return b;
    return null;
  }, `the button "${text}"`);
}
// A button drawn again between finding and clicking it is found again.
const click = (driver, text, scope) =>
  waitFor(async () => {
    await (await button(driver, text, scope)).click();
    return true;
  }, `a click on the button "${text}"`);

const open = (driver, path, from) => driver.executeScript("window.quillomereTest.open(arguments[0], arguments[1])", path, from);
const show = (driver, view) => driver.executeScript("window.quillomereTest.show(arguments[0])", view);

// Sets an input's value as typing would, so the page's own handler sees it.
const setField = (driver, input, value) =>
  driver.executeScript(
    `const input = arguments[0];
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[1]);
     input.dispatchEvent(new Event("input", { bubbles: true }));
     return input.value;`,
    input,
    value,
  );

const dialogField = (driver, label) =>
  waitFor(async () => {
    const found = await driver.findElements({
      xpath: `//dialog[@open]//label[span[@class='field__label' and normalize-space()=${JSON.stringify(label)}]]//input`,
    });
    return found[0] ?? null;
  }, `the dialog's field "${label}"`);

// Right-clicks the row and chooses the entry, which opens a dialog. The page
// re-reads after each change, and a redraw can take the row's menu away under
// the click: the entry is chosen again until the dialog shows.
async function rowMenu(driver, description, entry) {
  const dialogOpen = () => driver.executeScript(`return !!document.querySelector("dialog[open]")`);
  await waitFor(
    async () => {
      if (await dialogOpen()) return true;
      await driver.actions().contextClick(await tableRow(driver, description)).perform();
      const items = await driver.findElements({ xpath: `//*[@role='menuitem' and normalize-space()=${JSON.stringify(entry)}]` });
      if (items.length === 0) return false;
      await items[0].click();
      return waitFor(dialogOpen, "the dialog", 3000).catch(() => false);
    },
    `the dialog of the entry "${entry}" of the row "${description}"`,
    60000,
  );
}

async function tableRow(driver, description) {
  const row = await waitFor(async () => {
    const rows = await driver.findElements({ xpath: `//table[@class='book__table']//td[normalize-space()=${JSON.stringify(description)}]` });
    return rows[0] ?? null;
  }, `the row "${description}"`);
  await driver.executeScript(`arguments[0].scrollIntoView({ block: "center" })`, row);
  return row;
}

// A PNG of 160 by 100 red pixels.
function png() {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, "ascii");
    data.copy(out, 8);
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(160, 0);
  header.writeUInt32BE(100, 4);
  header[8] = 8;
  header[9] = 2;
  // Each line: its filter byte (none), then red, green and blue of each pixel.
  const line = Buffer.concat([Buffer.from([0]), Buffer.alloc(160 * 3, Buffer.from([200, 60, 40]))]);
  const pixels = Buffer.concat(Array.from({ length: 100 }, () => line));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(pixels)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

describe("the document page, the review list, attachments and notes", () => {
  let f;
  let session;
  let library;
  const paths = {};

  before(async () => {
    f = folders();
    mkdirSync(screens, { recursive: true });
    session = await startSession(f.env);
    const { driver } = session;
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    const made = await libraryWithPdfs(driver, f.root, ["march.pdf", "april.pdf", "unchecked.pdf", "held.pdf"]);
    library = join(f.root, "library");
    for (const relative of made.names) {
      const filed = await call(driver, "documents_read", { relative });
      paths[relative.replace(/\.pdf$/, "")] = relative;
      assert.equal(filed.doc_type, "bank_statement", `${relative}: ${JSON.stringify(filed)}`);
    }
    const listed = await call(driver, "documents_list");
    const byPath = new Map(listed.map((d) => [d.path, d]));
    assert.equal(byPath.get(paths.unchecked).review, "unchecked", JSON.stringify(byPath.get(paths.unchecked)));
    assert.equal(byPath.get(paths.held).verified, false);
    assert.equal(byPath.get(paths.held).review, null);
    // The page learns of the library chosen behind its back on loading again.
    await driver.navigate().refresh();
    await waitFor(() => driver.executeScript(`return !!document.querySelector(".main") && !!window.quillomereTest`), "the shell");
    await driver.executeScript(WATCH);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("shows a held statement with what did not add up and the page it points at", async () => {
    const { driver } = session;
    await show(driver, "review");
    await waitForText(driver, "Documents to check");
    await waitForText(driver, paths.held);
    await waitForText(driver, paths.unchecked);
    const text = await bodyText(driver);
    assert.ok(text.includes("A bank statement whose figures did not add up"), text);
    assert.ok(text.includes("3 rows waiting for you to confirm."), text);
    await shootScreen(driver, "review");

    await (await driver.findElement({ xpath: `//span[@class='row__title' and normalize-space()=${JSON.stringify(paths.held)}]` })).click();
    await waitForText(driver, "did not add up, so nothing has been stored as fact");
    const reasons = await driver.executeScript(
      `return [...document.querySelectorAll(".detail__reasons li")].map((li) => li.textContent)`,
    );
    assert.deepEqual(reasons, [
      "On page 1, the balance printed after \u201cGarden Centre\u201d (09/06) is 425.00, but the balance before it, 460.00, with its amount of 25.00 leads to 435.00.",
    ]);
    await button(driver, "Back to documents to check");
    await shootScreen(driver, "document-held");
    await click(driver, "Back to documents to check");
    await waitForText(driver, "Documents to check");
  });

  it("discards a waiting statement from the list and reads it again from its page", async () => {
    const { driver } = session;
    const row = await driver.findElement({ xpath: `//span[@class='row__title' and normalize-space()=${JSON.stringify(paths.unchecked)}]` });
    await driver.actions().contextClick(row).perform();
    await (await waitFor(async () => (await driver.findElements({ xpath: "//*[@role='menuitem' and normalize-space()='Discard figures']" }))[0], "the discard entry")).click();
    await waitForText(driver, "Discarded 1 statement. Read one again from its page to bring it back.");
    await waitForGone(driver, paths.unchecked);

    await open(driver, paths.unchecked, "review");
    await waitForText(driver, "You discarded what was read from this statement. Nothing from it counts.");
    await shootScreen(driver, "document-discarded");
    await click(driver, "Read it again");
    await waitForText(driver, "They add up from the opening balance to the closing balance.");
    const detail = await call(driver, "documents_detail", { relative: paths.unchecked });
    assert.equal(detail.review, "unchecked");
    assert.equal(detail.movements.length, 3);
  });

  it("corrects a row, refusing an impossible date, and confirms the statement, which leaves the list", async () => {
    const { driver } = session;
    await rowMenu(driver, "Tea House", "Correct this row");
    const date = await dialogField(driver, "Date");
    assert.equal(await date.getAttribute("value"), "2024-05-01");
    const amount = await dialogField(driver, "Amount");
    assert.equal(await amount.getAttribute("value"), "30.00");
    await shootScreen(driver, "correct-row");

    // An impossible date is no value of the date field, and the core refuses it too.
    assert.notEqual(await setField(driver, date, "2024-02-30"), "2024-02-30");
    const refused = await invoke(driver, "documents_edit_row", {
      relative: paths.unchecked,
      position: 1,
      occurredOn: "2024-02-30",
      description: "Tea House",
      amount: 3000,
      direction: "out",
    });
    assert.equal(refused.ok, false, "an impossible date is refused");

    // The amount as the person may type it: grouping commas and one decimal.
    await setField(driver, date, "2024-05-04");
    await setField(driver, amount, "1,234.5");
    await click(driver, "Save", "//dialog[@open]");
    await waitFor(() => driver.executeScript(`return !document.querySelector("dialog[open]")`), "the dialog to close");
    await waitForText(driver, "These rows no longer add up to the closing balance.");
    let detail = await call(driver, "documents_detail", { relative: paths.unchecked });
    const tea = detail.movements.find((m) => m.description === "Tea House");
    assert.deepEqual([tea.amount, tea.occurred_on], [123450, "2024-05-04"]);
    assert.equal(await (await button(driver, "Discard")).isEnabled(), true);
    const confirm = await driver.findElement({ xpath: "//button[normalize-space()='Confirm these rows']" });
    assert.equal(await confirm.isEnabled(), false);

    // Back to thirty, so the rows add up again.
    await rowMenu(driver, "Tea House", "Correct this row");
    await setField(driver, await dialogField(driver, "Amount"), "30");
    await click(driver, "Save", "//dialog[@open]");
    await waitForText(driver, "They add up from the opening balance to the closing balance.");
    await shootScreen(driver, "document-unchecked");
    await click(driver, "Confirm these rows");
    await waitForText(driver, "You confirmed these rows.");
    detail = await call(driver, "documents_detail", { relative: paths.unchecked });
    assert.equal(detail.review, "confirmed");
    await shootScreen(driver, "document-confirmed");
    await click(driver, "Back to documents to check");
    await waitForText(driver, paths.held);
    assert.ok(!(await bodyText(driver)).includes(paths.unchecked), "the confirmed statement left the list");
  });

  it("shows a proven statement's rows in the ledger's sheet and goes from its page to its folder", async () => {
    const { driver } = session;
    await open(driver, paths.march, "home");
    await waitForText(driver, "Everything below was read out of the PDF you added.");
    await waitForText(driver, "Transactions");
    const headings = await driver.executeScript(
      `return [...document.querySelectorAll(".book__table th[data-column]")].map((th) => [th.dataset.column, th.getAttribute("aria-sort")])`,
    );
    const columns = headings.map(([key]) => key);
    assert.ok(!columns.includes("statement") && !columns.includes("account"), JSON.stringify(columns));
    assert.deepEqual(headings.find(([key]) => key === "date"), ["date", "ascending"]);
    const dates = await driver.executeScript(`return [...document.querySelectorAll(".book__table tbody .book__date")].map((td) => td.textContent)`);
    assert.ok(dates.length > 1 && dates.every((d, i) => i === 0 || dates[i - 1] <= d), JSON.stringify(dates));
    await button(driver, "Columns");
    await shootScreen(driver, "document-proven");
    await shootScreen(driver, "document-rows", ".book__tools");

    await click(driver, "Bank statements", "//nav[@aria-label='Where this is']");
    await waitForHeading(driver, "Bank statements");
    await waitFor(
      async () => (await driver.findElements({ xpath: `//span[@class='row__title' and normalize-space()=${JSON.stringify(paths.march.split("/").pop())}]` })).length > 0,
      "the statement listed in its folder",
    );

    await open(driver, paths.march, "documents");
    await click(driver, "All folders", "//nav[@aria-label='Where this is']");
    await waitForHeading(driver, "Documents");
    await waitForText(driver, "Receipts, bills and confirmations for your transactions.");
  });

  it("links a receipt, as a PDF and as a picture, to two rows and shows them", async () => {
    const { driver } = session;
    const sources = join(f.root, "receipts");
    mkdirSync(sources, { recursive: true });
    writeFileSync(join(sources, "receipt.png"), png());
    copyFileSync(join(f.root, "pdfs", "scan.pdf"), join(sources, "receipt.pdf"));
    for (const name of ["receipt.png", "receipt.pdf"]) {
      const outcome = await call(driver, "library_import_file", { source: join(sources, name), onConflict: null, allowDuplicate: false });
      await call(driver, "documents_set_type", { relative: outcome.name, docType: "attachment" });
      paths[name] = outcome.name;
    }

    for (const [name, words] of [["receipt.png", "coffee 2024-03"], ["receipt.pdf", "grocer"]]) {
      await open(driver, paths[name], "documents");
      await waitForText(driver, "Not linked yet.");
      if (name.endsWith(".png")) {
        await waitFor(
          () => driver.executeScript(`const i = document.querySelector("img.attachment-preview"); return !!i && i.complete && i.naturalWidth === 160`),
          "the picture to show",
        );
      } else {
        assert.equal(await driver.executeScript(`return document.querySelectorAll("img.attachment-preview").length`), 0);
      }
      await click(driver, "Link transactions…");
      const search = await waitFor(async () => (await driver.findElements({ css: "dialog[open] input[type=search]" }))[0], "the search field");
      await waitFor(async () => (await driver.findElements({ css: "dialog[open] .categories__pick" })).length > 0, "rows to pick");
      await search.sendKeys(words);
      const picks = await waitFor(async () => {
        const found = await driver.findElements({ css: "dialog[open] .categories__pick" });
        return found.length === 2 ? found : null;
      }, `two rows matching "${words}"`);
      for (const pick of picks) await pick.click();
      if (name.endsWith(".png")) await shootScreen(driver, "link-transactions");
      await click(driver, "Link 2 transactions", "//dialog[@open]");
      await waitForText(driver, "Linked to 2 transactions");
      const lines = await driver.executeScript(
        `return [...document.querySelectorAll(".detail .ledger__row")].map((r) => r.querySelector(".ledger__what").textContent)`,
      );
      // Rows of statements without an account: no total adds them, their currencies unknown.
      assert.equal(lines.length, 2, JSON.stringify(lines));
      assert.ok(lines.every((l) => l.toLowerCase().includes(words.split(" ")[0])), JSON.stringify(lines));
      await shootScreen(driver, `attachment-${name.endsWith(".png") ? "png" : "pdf"}`);
    }
    const linked = await call(driver, "attachments_linked", { relative: paths["receipt.pdf"] });
    assert.equal(linked.transactions.length, 2);
    await click(driver, "Back");
  });

  it("edits a note in the block editor, whose chunk arrives only with the first note", async () => {
    const { driver } = session;
    const noteFile = join(library, "plan.md");
    writeFileSync(noteFile, "# Plan\n\n* [ ] call the bank\n\nFirst idea.\n");
    // The page's record of what it fetched: resource timing where the web view
    // keeps it (it keeps none for the application's own scheme), and the
    // links the module loader adds for each chunk it fetches.
    const editorChunks = () =>
      driver.executeScript(
        `const fetched = [
           ...performance.getEntriesByType("resource").map((e) => e.name),
           ...[...document.querySelectorAll("link[href], script[src]")].map((e) => e.href || e.src),
         ];
         return [...new Set(fetched.filter((n) => /NoteEditor-[^/]*\\.js$/.test(n)))];`,
      );
    assert.deepEqual(await editorChunks(), [], "the editor's chunk is not fetched before a note opens");

    await open(driver, "plan.md", "documents");
    await waitForText(driver, "Markdown, saved in your library");
    assert.equal((await editorChunks()).length, 1, "the editor's chunk is fetched when the note opens");
    await waitFor(
      () => driver.executeScript(`const h = document.querySelector(".note [data-content-type=heading]"); return h && h.textContent === "Plan"`),
      "the heading as a block",
    );
    assert.equal(await driver.executeScript(`return document.querySelectorAll(".note [data-content-type=checkListItem]").length`), 1);
    await shootScreen(driver, "note");

    // Typing at the end of the last paragraph is written about a second later
    // (in lower case: the driver's typed capitals arrive without their shift).
    const paragraph = await driver.findElement({ xpath: "//*[contains(@class,'bn-inline-content') and normalize-space()='First idea.']" });
    await paragraph.click();
    await driver.actions().sendKeys(Key.END, " then more.").perform();
    await waitFor(() => readFileSync(noteFile, "utf8").includes("First idea. then more."), "the change written to the file");
    await waitForText(driver, "Saved");

    // Changed outside while the editor has nothing unsaved: reloaded, no question.
    writeFileSync(noteFile, "# Plan\n\nRewritten elsewhere.\n");
    await waitFor(
      () => driver.executeScript(`return document.querySelector(".note").innerText.includes("Rewritten elsewhere.")`),
      "the outside change to show",
    );

    // Changed outside while a change of the editor waits: nothing is overwritten, the editor asks.
    const rewritten = await driver.findElement({ xpath: "//*[contains(@class,'bn-inline-content') and normalize-space()='Rewritten elsewhere.']" });
    await rewritten.click();
    await driver.actions().sendKeys(Key.END, " mine.").perform();
    writeFileSync(noteFile, "# Plan\n\nTheirs.\n");
    await waitForText(driver, "This note changed outside the app while you were editing it. Nothing has been overwritten yet.");
    await new Promise((r) => setTimeout(r, 2500));
    assert.equal(readFileSync(noteFile, "utf8"), "# Plan\n\nTheirs.\n", "the outside version stays while the editor asks");
    await shootScreen(driver, "note-conflict");
    await click(driver, "Keep mine");
    await waitFor(() => readFileSync(noteFile, "utf8").includes("Rewritten elsewhere. mine."), "mine written after the answer");
    await click(driver, "Done");

    // A note that cannot be read opens read-only and is never written.
    const broken = join(library, "broken.md");
    const bytes = Buffer.from([0x23, 0x20, 0xff, 0xfe, 0x0a]);
    writeFileSync(broken, bytes);
    await open(driver, "broken.md", "documents");
    await waitForText(driver, "Not saved");
    await waitFor(
      () => driver.executeScript(`const e = document.querySelector(".note [contenteditable]"); return e && e.getAttribute("contenteditable") === "false"`),
      "the editor to be read-only",
    );
    await new Promise((r) => setTimeout(r, 1500));
    assert.deepEqual(readFileSync(broken), bytes, "the unreadable note is untouched");
    await driver.executeScript(`document.querySelector(".main__banner button")?.click()`);
    await click(driver, "Done");
  });

  it("kept the console clean", async () => {
    assert.deepEqual(await problems(session.driver), []);
  });
});
