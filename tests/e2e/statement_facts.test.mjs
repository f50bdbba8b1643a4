// End to end: statements whose figures a reading could keep wrongly,
// imported into the real window and read by its reading queue through the PDF
// reader program. A day-balance statement whose payment types and details
// start as many dated lines each shows every row's description as printed; a
// plain statement with money out and money in columns and a card printing its
// new balance first are kept with the balances they print; a statement whose
// summary prints its sub-totals beside its balances, a day-balance statement
// with a page read without a balance column, and a card whose balances only
// their print order would tell apart, are not kept.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { bodyText, problems, reloadShell, screens, shootScreen, waitForText } from "./page_checks.mjs";
import { call, folders, makePdfs, importAndRead, startSession, waitFor } from "./session.mjs";

const KEPT = ["typed.pdf", "plain.pdf", "newfirst.pdf"];
const NOT_KEPT = ["subtotals.pdf", "cutday.pdf", "unlabelled.pdf"];
const FILES = [...KEPT, ...NOT_KEPT];
const ONCE_PER_DAY =
  "This statement prints its balance once per day, not beside each transaction, so its rows were checked day by day.";
const NO_RUNNING_BALANCE =
  "This statement has no running balance beside its transactions, so they cannot be checked one by one.";
// The balances each kept statement prints.
const BALANCES = {
  "typed.pdf": ["2000.00", "2269.80"],
  "plain.pdf": ["500.00", "620.00"],
  // A card's balance is what is owed.
  "newfirst.pdf": ["-400.00", "-1250.00"],
};

const open = (driver, path, from) => driver.executeScript("window.quillomereTest.open(arguments[0], arguments[1])", path, from);

/** The text of each cell of one column class of the rows' sheet, line by line. */
const column = (driver, cls) =>
  driver.executeScript(
    `return [...document.querySelectorAll(".book__table tbody tr:not(.book__spacer) ." + arguments[0])].map((c) => c.textContent)`,
    cls,
  );

describe("statements whose figures a reading could keep wrongly", () => {
  let f;
  let session;
  let printed;
  const filed = {};

  before(async () => {
    f = folders();
    mkdirSync(screens, { recursive: true });
    const source = join(f.root, "downloads");
    mkdirSync(source);
    printed = makePdfs(source, { withFacts: true }).filter((r) => KEPT.includes(r.file));
    assert.equal(printed.length, 12);
    session = await startSession(f.env);
    const { driver } = session;
    Object.assign(filed, await importAndRead(driver, join(f.root, "library"), source, FILES));
    await reloadShell(driver);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("keeps each row of the day-balance statement with the description printed for it", async () => {
    const { driver } = session;
    const rows = printed.filter((r) => r.file === "typed.pdf");
    assert.deepEqual(filed["typed.pdf"].problems, [ONCE_PER_DAY]);
    assert.equal(filed["typed.pdf"].transactions, rows.length);
    await open(driver, "typed.pdf", "review");
    await waitForText(driver, "Nothing counts until you confirm them.");
    await waitFor(async () => (await column(driver, "book__what")).length === rows.length, `the ${rows.length} rows of typed.pdf`);
    const dates = await column(driver, "book__date");
    const whats = await column(driver, "book__what");
    assert.deepEqual(
      dates.map((date, i) => `${date} ${whats[i]}`),
      rows.map((r) => `${r.date} ${r.description}`),
    );
    await shootScreen(driver, "document-typed-waiting");
    assert.deepEqual(await problems(driver), []);
  });

  it("keeps the plain and the card statement with the balances they print and every row", async () => {
    const { driver } = session;
    for (const name of KEPT) {
      const rows = printed.filter((r) => r.file === name);
      const detail = await call(driver, "documents_detail", { relative: name });
      assert.equal(detail.review, "unchecked", name);
      assert.deepEqual([detail.opening_balance, detail.closing_balance], BALANCES[name], name);
      assert.deepEqual(
        detail.movements.map((m) => `${m.occurred_on} ${m.description} ${m.direction === "out" ? -m.amount : m.amount}`).sort(),
        rows.map((r) => `${r.date} ${r.description} ${r.cents}`).sort(),
        name,
      );
    }
    for (const name of ["plain.pdf", "newfirst.pdf"]) assert.deepEqual(filed[name].problems, [NO_RUNNING_BALANCE], name);
  });

  it("keeps no row of the statements it cannot read right", async () => {
    const { driver } = session;
    for (const name of NOT_KEPT) {
      assert.equal(filed[name].transactions, 0, name);
      assert.equal(filed[name].verified, false, name);
      assert.ok(filed[name].problems.length > 0, name);
      assert.ok(!filed[name].problems.includes(ONCE_PER_DAY), `${name} is not kept day by day`);
      const detail = await call(driver, "documents_detail", { relative: name });
      assert.deepEqual(detail.movements, [], name);
      assert.equal(detail.closing_balance, null, name);
    }
    assert.deepEqual(filed["subtotals.pdf"].problems, [
      "This statement has no running balance beside its transactions, and as Quillomere read its rows, they do not lead from one figure printed on it to another.",
    ]);
    assert.deepEqual(filed["unlabelled.pdf"].problems, [
      "This statement has no running balance beside its transactions, and as Quillomere read its rows, they add up to balances printed on it read either way, so which way each went cannot be told.",
    ]);
  });

  it("says of the card whose rows could not be checked that it could not read them, never that they did not add up", async () => {
    const { driver } = session;
    await driver.executeScript("window.quillomereTest.show(arguments[0])", "review");
    await waitForText(driver, "A bank statement whose figures Quillomere could not read");
    await open(driver, "unlabelled.pdf", "review");
    await waitForText(driver, "Quillomere could not read the figures of this statement");
    await waitForText(driver, "read either way, so which way each went cannot be told");
    const text = await bodyText(driver);
    assert.ok(!text.includes("did not add up"), text);
    await shootScreen(driver, "document-unlabelled");
    assert.deepEqual(await problems(driver), []);
  });
});
