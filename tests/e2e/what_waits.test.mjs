// End to end: what the window says of statements that are not stored as
// fact, in every place that speaks of them, on a library read by the reading
// queue through the PDF reader program. The library holds one statement of
// each kind that waits: rows to confirm, rows checked day by day, a duplicate
// proven and one not, a statement dated the same as another, figures that do
// not add up, a layout the reader cannot read, a letter with no table, a scan
// and a locked file; beside them proven statements, one whose file was
// removed, and two attachments. The Documents overview and the Home card say
// what waits, kind by kind; the activity log says what became of each
// reading; the ledger tells rows checked day by day from rows nobody checked;
// "Set up an account" suggests only a number read off a statement whose
// figures were kept, and names it. The documents lists show every status
// badge whole, the file names keep their room, and the ledger's From column
// shows its marks whole; every screen is shot in both themes at 1280×800 and
// 960×640 and checked with axe-core, and the console stays clean.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import {
  button,
  cutTexts,
  problems,
  rail,
  reloadShell,
  row,
  screens,
  settle,
  shootScreen,
  unreadable,
  visible,
  waitForText,
} from "./page_checks.mjs";
import { call, folders, makePdfs, readThroughQueue, startSession, waitFor } from "./session.mjs";

const show = (driver, view) => driver.executeScript("window.quillomereTest.show(arguments[0])", view);

// The held statement is imported under a name that sorts before every other,
// so that it is the first statement without an account.
const HELD = "2024-06 statement.pdf";

// Each file as the queue files it: where it is imported from, the type it is
// moved into before it is read, and what its reading comes to.
// A twin is marked on the later of the two, read in the same second here,
// so by its name: the copies' names sort after their originals'.
const FILES = [
  { name: "march.pdf", kind: "proven" },
  { name: "march_copy.pdf", from: "march.pdf", kind: "duplicate" },
  { name: "march_corrected.pdf", from: "corrected.pdf", kind: "same_date" },
  { name: "april.pdf", kind: "proven" },
  { name: "savings.pdf", kind: "removed" },
  { name: "unchecked.pdf", kind: "to_confirm" },
  { name: "unchecked_copy.pdf", from: "unchecked.pdf", kind: "duplicate" },
  { name: "days.pdf", kind: "day_by_day" },
  { name: HELD, from: "held.pdf", kind: "figures_disagree" },
  { name: "twostatements.pdf", kind: "not_understood" },
  { name: "letter.pdf", as: "bank_statement", kind: "no_table" },
  { name: "scan.pdf", as: "bank_statement", kind: "scan" },
  { name: "locked.pdf", as: "bank_statement", kind: "locked" },
  { name: "receipt.pdf", from: "april.pdf", as: "attachment", kind: "attachment" },
  { name: "unlinked receipt.pdf", from: "savings.pdf", as: "attachment", kind: "attachment" },
];
const nameOf = (kind) => FILES.find((f) => f.kind === kind).name;

// What waits, kind by kind, in the order the page tells it.
const WAITING =
  "1 statement waiting for you to confirm its rows, 1 statement checked day by day and waiting for you to confirm it, " +
  "2 statements that may be duplicates, 1 statement with the same date as another, 1 statement whose figures did not add up, " +
  "1 statement whose figures Quillomere could not read, 1 file with no table of transactions on it, 1 scan with no text to read " +
  "and 1 file locked with a password.";

// What the activity log keeps of each reading; only the statement whose
// figures were read and disagree "did not reconcile", and rows checked day
// by day are never said to wait to be checked.
const LOGGED = {
  [HELD]: /^read a bank statement, but its figures did not reconcile$/,
  "twostatements.pdf": /^read a bank statement, but could not read its figures$/,
  "letter.pdf": /^read a bank statement, but found no table of transactions in it$/,
  "scan.pdf": /^added without reading: no text layer$/,
  "locked.pdf": /^added without reading: locked with a password$/,
  "days.pdf": /^read a bank statement with its balance printed once per day: \d+ rows checked day by day, waiting to be confirmed$/,
  "unchecked.pdf": /^read a bank statement with no running balance: 3 rows, waiting to be checked$/,
};

describe("what waits to be checked, told as it is everywhere", () => {
  let f;
  let session;
  let listed;

  before(async () => {
    f = folders();
    mkdirSync(screens, { recursive: true });
    const source = join(f.root, "downloads");
    makePdfs(source, { withReview: true, withDays: true, withLetter: true, withVerdicts: true, withTwins: true });
    for (const file of FILES) if (file.from) copyFileSync(join(source, file.from), join(source, file.name));

    session = await startSession(f.env);
    const { driver } = session;
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    const library = join(f.root, "library");
    mkdirSync(library);
    await call(driver, "library_choose_root", { path: library });
    for (const file of FILES) {
      const outcome = await call(driver, "library_import_file", {
        source: join(source, file.name),
        onConflict: null,
        allowDuplicate: true,
      });
      assert.equal(outcome.status, "imported", `${file.name}: ${JSON.stringify(outcome)}`);
      assert.equal(outcome.name, file.name);
      // As moving a file into a folder does before it is read.
      if (file.as) await call(driver, "documents_set_type", { relative: file.name, docType: file.as });
    }
    await readThroughQueue(driver, FILES.map((file) => file.name));

    const byPath = new Map((await call(driver, "documents_list")).map((d) => [d.path, d]));
    const what = (name) => {
      const d = byPath.get(name);
      if (!d) return "no record";
      if (d.duplicate_of) return "duplicate";
      if (d.same_date_as) return "same_date";
      if (d.doc_type === "attachment") return "attachment";
      if (d.verified) return "proven";
      if (d.review === "unchecked") return d.checked_day_by_day ? "day_by_day" : "to_confirm";
      return d.reading;
    };
    assert.deepEqual(
      FILES.map((file) => [file.name, what(file.name)]),
      FILES.map((file) => [file.name, file.kind === "removed" ? "proven" : file.kind]),
    );
    // One receipt is linked to two of March's transactions.
    const march = (await call(driver, "ledger_list")).filter((r) => r.relative === "march.pdf").slice(0, 2);
    await call(driver, "attachments_link", { relatives: ["receipt.pdf"], transactionIds: march.map((r) => r.id) });
    // A statement's file removed outside the window keeps its record.
    rmSync(join(library, nameOf("removed")));
    await waitFor(
      async () => (await call(driver, "library_list_files")).some((file) => file.path === nameOf("removed") && file.missing),
      "the removed file to be listed as missing",
    );
    listed = byPath;
    await reloadShell(driver);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("says under Documents to check and on the Home card what waits there, kind by kind", async () => {
    const { driver } = session;
    await (await rail(driver, "Documents")).click();
    const places = await row(driver, "Documents to check");
    assert.equal(await driver.executeScript(`return arguments[0].querySelector(".row__meta").textContent`, places), WAITING);
    assert.equal(await driver.executeScript(`return arguments[0].querySelector(".badge").textContent`, places), "10");
    await shootScreen(driver, "documents-waiting");

    await (await rail(driver, "Home")).click();
    await waitForText(driver, WAITING);
    const card = await driver.executeScript(
      `return [...document.querySelectorAll(".home section")].find((s) => s.querySelector("h2")?.textContent === "Documents to check")?.innerText`,
    );
    assert.match(card, /10\s+documents/);
    assert.ok(card.includes(WAITING), card);
    await shootScreen(driver, "home-waiting");
    assert.deepEqual(await problems(driver), []);
  });

  it("logs what became of each reading, and says did not reconcile only of figures that disagree", async () => {
    const { driver } = session;
    await show(driver, "activity");
    await waitForText(driver, "read a bank statement, but its figures did not reconcile");
    const logged = await driver.executeScript(
      `return [...document.querySelectorAll(".rows .row")].map((r) => [
         r.querySelector(".row__title")?.textContent, r.querySelector(".row__meta")?.textContent ?? null]);`,
    );
    for (const [name, detail] of Object.entries(LOGGED)) {
      const details = logged.filter(([target]) => target === name).map(([, d]) => d);
      assert.ok(details.some((d) => detail.test(d ?? "")), `${name} is logged as ${detail}: ${JSON.stringify(details)}`);
    }
    const reconciling = logged.filter(([, d]) => d?.includes("did not reconcile")).map(([target]) => target);
    assert.deepEqual(reconciling, [HELD], "only the statement whose figures disagree did not reconcile");
    await shootScreen(driver, "activity-readings");
    assert.deepEqual(await problems(driver), []);
  });

  it("marks rows checked day by day as such in the ledger, and shows its marks whole", async () => {
    const { driver } = session;
    await (await rail(driver, "Ledger")).click();
    await visible(driver, `//p[contains(@class,'book__warning')]`, "the ledger's warning");
    const ledger = await call(driver, "ledger_list");
    const days = ledger.filter((r) => r.relative === "days.pdf").length;
    const unchecked = ledger.filter((r) => r.relative.startsWith("unchecked")).length;
    assert.ok(days > 0 && unchecked > 0);
    assert.equal(
      await driver.executeScript(`return document.querySelector(".book__warning").textContent`),
      `${unchecked} rows came from a statement nobody has checked yet and ${days} from a statement checked day by day that you have not confirmed yet; ` +
        "none of them counts in any total. They are shown and marked, because a missing row and a quiet month must never look the same.",
    );
    // Every drawn line of a statement that waits carries its own mark; the
    // sheet is scrolled through, since it draws only the lines in view.
    const marks = new Map();
    await driver.executeScript(`document.querySelector(".book").scrollTop = 0`);
    for (;;) {
      const seen = await driver.executeScript(
        `return [...document.querySelectorAll(".book__table tbody tr")].map((tr) => [
           tr.querySelector(".book__name")?.textContent, tr.querySelector(".book__from .badge")?.textContent ?? null]);`,
      );
      for (const [name, mark] of seen) if (name) (marks.get(name) ?? marks.set(name, new Set()).get(name)).add(mark);
      const moved = await driver.executeScript(
        `const s = document.querySelector(".book");
         const before = s.scrollTop; s.scrollTop += s.clientHeight / 2; return s.scrollTop !== before;`,
      );
      if (!moved) break;
      await settle(driver);
    }
    assert.deepEqual([...(marks.get("days.pdf") ?? [])], ["Checked day by day"]);
    assert.deepEqual([...(marks.get("unchecked.pdf") ?? [])], ["Not checked"]);
    assert.deepEqual([...(marks.get("march.pdf") ?? [])], [null]);
    await driver.executeScript(`document.querySelector(".book").scrollTop = 0`);
    await settle(driver);

    // The From column holds its widest mark whole, with the first letters of
    // the statement's name before it, at both window sizes; the name reads
    // whole in its button's title.
    for (const [width, height] of [[1280, 800], [960, 640]]) {
      await driver.manage().window().setRect({ width, height });
      await settle(driver);
      assert.deepEqual(await cutTexts(driver, ".book__from .badge__text"), [], `the marks read whole at ${width}×${height}`);
      const narrowest = await driver.executeScript(
        `return Math.min(...[...document.querySelectorAll(".book__from .book__name")].map((n) => n.getBoundingClientRect().width))`,
      );
      assert.ok(narrowest >= 20, `the statement's name has ${narrowest}px beside its mark at ${width}×${height}`);
      assert.deepEqual(await unreadable(driver, ".book__from .book__name"), [], "a cut name reads whole in its title");
    }
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    // Money in is among the lines shot.
    assert.ok(await driver.executeScript(`return [...document.querySelectorAll(".book__in")].some((c) => c.textContent.trim() !== "" && c.closest("tbody"))`));
    await shootScreen(driver, "ledger-waiting");
    assert.deepEqual(await problems(driver), []);
  });

  it("shows every status badge whole in the folder lists, with the file names' room kept", async () => {
    const { driver } = session;
    await (await rail(driver, "Documents")).click();
    await (await row(driver, "Bank statements")).click();
    await waitForText(driver, HELD);
    const badges = async () =>
      (await driver.executeScript(`return [...document.querySelectorAll(".rows--documents .row .badge")].map((b) => b.textContent)`)).sort();
    assert.deepEqual(
      [...new Set(await badges())],
      ["Checked day by day", "Duplicate", "File removed", "May be a duplicate", "No account", "Same date twice", "Unconfirmed"],
    );
    for (const [width, height] of [[1280, 800], [960, 640]]) {
      await driver.manage().window().setRect({ width, height });
      await settle(driver);
      assert.deepEqual(await cutTexts(driver, ".rows--documents .badge__text"), [], `every badge reads whole at ${width}×${height}`);
    }
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    await settle(driver);
    const nameWidth = await driver.executeScript(`return document.querySelector(".rows--documents .row .row__title").getBoundingClientRect().width`);
    assert.ok(nameWidth >= 320, `the file names have ${nameWidth}px at 1280×800`);
    await shootScreen(driver, "documents-badges");

    await (await button(driver, "All folders")).click();
    await (await row(driver, "Attachments")).click();
    await waitForText(driver, "unlinked receipt.pdf");
    assert.deepEqual(await badges(), ["Linked to 2 transactions", "Not linked yet"]);
    for (const [width, height] of [[1280, 800], [960, 640]]) {
      await driver.manage().window().setRect({ width, height });
      await settle(driver);
      assert.deepEqual(await cutTexts(driver, ".rows--documents .badge__text"), [], `every badge reads whole at ${width}×${height}`);
    }
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    await shootScreen(driver, "documents-attachments");
    assert.deepEqual(await problems(driver), []);
  });

  it("suggests an account's number only from a statement whose figures were kept, and names it", async () => {
    const { driver } = session;
    await (await button(driver, "All folders")).click();
    await (await row(driver, "Bank statements")).click();
    await (await button(driver, "Set up an account")).click();
    const number = await visible(
      driver,
      `//dialog[@open]//label[span[@class='field__label' and normalize-space()='Account number']]//input`,
      "the account number field",
    );
    // The first statement without an account is the held one, whose number the reader read off a
    // statement it could not check: the number comes from the first statement whose figures were kept.
    const kept = [...listed.values()]
      .filter((d) => d.doc_type === "bank_statement" && (d.verified || d.review === "unchecked") && d.account_number)
      .map((d) => d.path)
      .sort((a, b) => a.localeCompare(b));
    const held = listed.get(HELD);
    assert.ok(held.account_number, "the held statement has a number of its own");
    await waitFor(async () => (await number.getAttribute("value")) !== "", "the suggested number");
    const value = await number.getAttribute("value");
    assert.notEqual(value, held.account_number);
    const source = kept.find((path) => listed.get(path).account_number === value);
    assert.ok(source, `${value} was read off a statement whose figures were kept`);
    const hint = await driver.executeScript(`return document.querySelector("dialog[open] .account-form__source")?.textContent`);
    assert.equal(hint, `Read off ${source}. Correct it if it is wrong.`);
    await shootScreen(driver, "account-suggested");
    await (await button(driver, "Cancel", "//dialog[@open]")).click();
    assert.deepEqual(await problems(driver), []);
  });
});
