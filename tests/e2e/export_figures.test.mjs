// End to end: the figures exported through the Settings screen's export
// dialog, read back byte for byte. A statement that goes overdrawn is proven
// row by row; a card statement that adds up only to its pair of balances and
// one checked day by day are confirmed by the person on their pages. In every
// CSV file a stored figure below zero is a number a spreadsheet can add, not
// text behind an apostrophe, and "figures proved" says yes only for the
// statement proven by arithmetic, as the closing line of coverage.txt says;
// "counts in totals" says of each row whether the ledger counts it, and none
// of these, filed under no account, is counted.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { button, clickButton, problems, reloadShell, screens, shoot, waitForHeading } from "./page_checks.mjs";
import { call, folders, importAndRead, makePdfs, startSession, waitFor } from "./session.mjs";

const PROVEN = "overdrawn.pdf";
const PAIR = "owedcard.pdf";
const DAILY = "days.pdf";
const FILES = [PROVEN, PAIR, DAILY];

const open = (driver, path, from) => driver.executeScript("window.quillomereTest.open(arguments[0], arguments[1])", path, from);

// The lines of a CSV file as its bytes hold them: every line ends in CR LF.
function csvLines(text) {
  assert.ok(text.endsWith("\r\n"), "the last line ends in CR LF");
  return text.slice(0, -2).split("\r\n");
}

describe("the exported figures: numbers a spreadsheet adds, and proof only where arithmetic proved it", () => {
  let f;
  let session;
  let folder;
  const closing = {};

  before(async () => {
    f = folders();
    mkdirSync(screens, { recursive: true });
    const source = join(f.root, "downloads");
    makePdfs(source, { withDays: true, withVerdicts: true, withOverdrawn: true });
    session = await startSession(f.env);
    const { driver } = session;
    const filed = await importAndRead(driver, join(f.root, "library"), source, FILES, { asStatements: true });
    assert.equal(filed[PROVEN].verified, true, JSON.stringify(filed[PROVEN]));
    assert.equal(filed[PAIR].verified, false, JSON.stringify(filed[PAIR]));
    assert.equal(filed[DAILY].verified, false, JSON.stringify(filed[DAILY]));
    await reloadShell(driver);
    // The person confirms the two that only add up, each on its own page.
    for (const name of [PAIR, DAILY]) {
      await open(driver, name, "review");
      await clickButton(driver, "Confirm these rows");
      await waitFor(
        async () => (await call(driver, "documents_detail", { relative: name })).review === "confirmed",
        `the rows of ${name} to be confirmed`,
      );
    }
    for (const d of await call(driver, "documents_list")) closing[d.path] = d.closing_balance;
    assert.equal(closing[PROVEN], "-1679.59");
    assert.match(closing[PAIR], /^-\d+\.\d\d$/, "the card's balance is what is owed");
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("writes the files through the export dialog", async () => {
    const { driver } = session;
    folder = join(f.root, "export");
    mkdirSync(folder);
    await (await driver.findElement({ xpath: `//nav[@class='rail']//button[.//span[normalize-space()='Settings']]` })).click();
    await waitForHeading(driver, "Settings");
    await (await button(driver, "Export your data")).click();
    await waitFor(
      () => driver.executeScript(`return document.querySelectorAll("dialog[open] .export__choice-head .field__hint").length === 4`),
      "the row counts",
    );
    // Every file: the activity and the disclosure logs too, one tick at a time.
    for (const label of ["Activity log", "Disclosure log"]) {
      await driver.executeScript(`document.querySelector("dialog[open] input[aria-label='" + arguments[0] + "']").click()`, label);
      await waitFor(
        () => driver.executeScript(`return document.querySelector("dialog[open] input[aria-label='" + arguments[0] + "']").checked`, label),
        `"${label}" ticked`,
      );
    }
    await call(driver, "automation_dialog_answer", { value: folder });
    await (await button(driver, "Choose a folder")).click();
    await waitFor(
      () => driver.executeScript(`return !!document.querySelector("dialog[open] .export__written")`),
      "the list of written files",
    );
    assert.deepEqual(
      readdirSync(folder).sort(),
      ["activity.csv", "coverage.txt", "disclosures.csv", "statements.csv", "transactions.csv"],
      "the files are in the folder, and nothing else",
    );
    await shoot(driver, "export-figures-written");
    await (await button(driver, "Done")).click();
    assert.deepEqual(await problems(driver), []);
  });

  it("says figures proved only of the statement proven row by row, with each balance a plain number", () => {
    const lines = csvLines(readFileSync(join(folder, "statements.csv"), "utf8"));
    assert.equal(lines[0], "statement,date,account,currency,closing balance,total out,total in,transactions,figures proved");
    const byPath = Object.fromEntries(lines.slice(1).map((l) => [l.split(",")[0], l.split(",")]));
    assert.deepEqual(Object.keys(byPath).sort(), [...FILES].sort());
    const proved = { [PROVEN]: "yes", [PAIR]: "no", [DAILY]: "no" };
    for (const name of FILES) {
      const cells = byPath[name];
      assert.equal(cells.length, 9, `${name}: ${cells.join(",")}`);
      assert.equal(cells[4], closing[name], `${name}: the closing balance as stored, with no apostrophe`);
      assert.equal(cells[8], proved[name], `${name}: figures proved`);
    }
    assert.equal(byPath[PROVEN][4], "-1679.59");
  });

  it("says the same of each statement's transactions", () => {
    const lines = csvLines(readFileSync(join(folder, "transactions.csv"), "utf8"));
    const header = lines[0].split(",");
    const statement = header.indexOf("statement");
    const proved = header.indexOf("figures proved");
    const counts = header.indexOf("counts in totals");
    assert.ok(counts >= 0, lines[0]);
    const seen = {};
    const counted = {};
    for (const line of lines.slice(1)) {
      // No description of these statements holds a comma or a quote.
      const cells = line.split(",");
      assert.equal(cells.length, header.length, line);
      (seen[cells[statement]] ??= new Set()).add(cells[proved]);
      (counted[cells[statement]] ??= new Set()).add(cells[counts]);
    }
    assert.deepEqual(
      Object.fromEntries(Object.entries(seen).map(([k, v]) => [k, [...v]])),
      { [PROVEN]: ["yes"], [PAIR]: ["no"], [DAILY]: ["no"] },
    );
    // Proven or confirmed, none of them is filed under an account: the ledger counts none of their rows.
    assert.deepEqual(
      Object.fromEntries(Object.entries(counted).map(([k, v]) => [k, [...v]])),
      { [PROVEN]: ["no: no account"], [PAIR]: ["no: no account"], [DAILY]: ["no: no account"] },
    );
  });

  it("writes no plain number behind an apostrophe in any file", () => {
    for (const name of ["transactions.csv", "statements.csv", "activity.csv", "disclosures.csv"]) {
      const text = readFileSync(join(folder, name), "utf8");
      assert.doesNotMatch(text, /(^|,|\n)'-?\d+(\.\d+)?(,|\r\n)/, name);
    }
    const transactions = readFileSync(join(folder, "transactions.csv"), "utf8");
    assert.match(transactions, /,-1679\.59,/, "the overdrawn balance after its last row");
  });

  it("ends the coverage note with what a no means", () => {
    const note = readFileSync(join(folder, "coverage.txt"), "utf8");
    assert.ok(
      note.endsWith(
        'A row marked "no" under "figures proved" was not proven row by row by arithmetic, even where you confirmed it. ' +
          "Treat it as the page's claim rather than as a checked figure.\n",
      ),
      note,
    );
  });
});
