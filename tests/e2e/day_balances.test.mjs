// End to end: two statements that print no balance beside every row, imported
// into the real window and read by its reading queue through the PDF reader
// program. One prints its balance only after each day's last row, with rows
// wrapping onto a second line that carries the amount and a page break inside
// a day; the other is a card statement whose payment is marked CR among bare
// charges. Each must wait for the person to confirm, showing every row with
// its printed date and the statement date, and confirming must put its rows
// in the ledger as rows that count.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { bodyText, clickButton, problems, reloadShell, screens, shootScreen, waitForText } from "./page_checks.mjs";
import { call, folders, makePdfs, startSession, waitFor } from "./session.mjs";

const FILES = ["days.pdf", "card.pdf"];
const STATEMENT_DATES = { "days.pdf": [2019, 5, 7], "card.pdf": [2019, 4, 15] };
const WAITING_REASONS = {
  "days.pdf": "This statement prints its balance once per day, not beside each transaction, so its rows were checked day by day.",
  "card.pdf": "This statement has no running balance beside its transactions, so they cannot be checked one by one.",
};

// How each statement's rows were checked, as the review list, the waiting
// page and the confirmed page say it: day by day against the balance printed
// once per day, or against one pair of balances.
const CHECKED = {
  "days.pdf": {
    listed: "11 rows waiting for you to confirm. They were checked day by day against the balance printed each day.",
    waiting: "This statement prints its balance once per day, so its rows were checked day by day, not one by one.",
    confirmed: "You confirmed these rows. This statement prints its balance once per day, so they were checked day by day, not one by one.",
  },
  "card.pdf": {
    listed: "4 rows waiting for you to confirm. This statement has no running balance to check them against.",
    waiting: "This statement has no running balance, so its rows were not checked one by one.",
    confirmed: "You confirmed these rows. This statement has no running balance, so they were not checked one by one.",
  },
};
const OTHER = { "days.pdf": "card.pdf", "card.pdf": "days.pdf" };

const open = (driver, path, from) => driver.executeScript("window.quillomereTest.open(arguments[0], arguments[1])", path, from);
const show = (driver, view) => driver.executeScript("window.quillomereTest.show(arguments[0])", view);

/** The text of each cell of one column class of the rows' sheet, line by line. */
const column = (driver, cls) =>
  driver.executeScript(
    `return [...document.querySelectorAll(".book__table tbody tr:not(.book__spacer) ." + arguments[0])].map((c) => c.textContent)`,
    cls,
  );

/** The document page's figure line whose label is `what`: its shown value. */
const figure = (driver, what) =>
  driver.executeScript(
    `const row = [...document.querySelectorAll(".ledger__row")].find((r) => r.querySelector(".ledger__what")?.textContent === arguments[0]);
     return row ? row.querySelector(".ledger__balance").textContent : null;`,
    what,
  );

describe("statements with a balance once per day and a card statement with CR credits", () => {
  let f;
  let session;
  let printed;

  before(async () => {
    f = folders();
    mkdirSync(screens, { recursive: true });
    const source = join(f.root, "downloads");
    mkdirSync(source);
    printed = makePdfs(source, { withDays: true }).filter((r) => FILES.includes(r.file));
    assert.equal(printed.length, 15);
    session = await startSession(f.env);
    const { driver } = session;
    await call(driver, "library_choose_root", { path: join(f.root, "library") });
    for (const name of FILES) {
      const outcome = await call(driver, "library_import_file", { source: join(source, name) });
      assert.equal(outcome.status, "imported", JSON.stringify(outcome));
      assert.equal(outcome.name, name);
    }
    // As the page does after an import: the reading queue reads the files.
    await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.__progress = [];
      window.quillomere.listen("documents://progress", (p) => window.__progress.push(p)).then(() => done());`);
    await call(driver, "queue_add", { paths: FILES });
    await waitFor(
      async () => (await driver.executeScript("return window.__progress.length")) >= FILES.length,
      "the reading queue to read both statements",
      60000,
    );
    for (const p of await driver.executeScript("return window.__progress")) {
      assert.equal(p.error, null, JSON.stringify(p));
      assert.equal(p.filed.verified, false, JSON.stringify(p));
      assert.deepEqual(p.filed.problems, [WAITING_REASONS[p.path]]);
      assert.equal(p.filed.transactions, printed.filter((r) => r.file === p.path).length);
    }
    await reloadShell(driver);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("lists both among the documents to check, waiting for the person to confirm", async () => {
    const { driver } = session;
    await show(driver, "review");
    await waitForText(driver, "Documents to check");
    for (const name of FILES) await waitForText(driver, CHECKED[name].listed);
    for (const name of FILES) assert.ok((await bodyText(driver)).includes(name), name);
    await shootScreen(driver, "review-day-balances");
  });

  it("shows each one's every row with its printed date, and its statement date", async () => {
    const { driver } = session;
    for (const name of FILES) {
      const rows = printed.filter((r) => r.file === name);
      await open(driver, name, "review");
      await waitForText(driver, "Nothing counts until you confirm them.");
      await waitForText(driver, CHECKED[name].waiting);
      assert.ok(!(await bodyText(driver)).includes(CHECKED[OTHER[name]].waiting), `${name} says only how its own rows were checked`);
      await waitFor(async () => (await column(driver, "book__what")).length === rows.length, `the ${rows.length} rows of ${name}`);
      const dates = await column(driver, "book__date");
      const whats = await column(driver, "book__what");
      assert.deepEqual(
        dates.map((date, i) => `${date} ${whats[i]}`).sort(),
        rows.map((r) => `${r.date} ${r.description}`).sort(),
        name,
      );
      const [y, m, d] = STATEMENT_DATES[name];
      const longDate = await driver.executeScript(
        `return new Intl.DateTimeFormat(undefined, { day: "numeric", month: "long", year: "numeric" }).format(new Date(arguments[0], arguments[1], arguments[2]))`,
        y,
        m,
        d,
      );
      await waitFor(async () => (await figure(driver, "Statement date")) === longDate, `${name}'s statement date ${longDate}`);
      const detail = await call(driver, "documents_detail", { relative: name });
      assert.equal(detail.review, "unchecked");
      assert.equal(detail.adds_up, true);
      assert.deepEqual(
        detail.movements.map((m) => `${m.occurred_on} ${m.description} ${m.direction === "out" ? -m.amount : m.amount}`).sort(),
        rows.map((r) => `${r.date} ${r.description} ${r.cents}`).sort(),
        name,
      );
      await shootScreen(driver, `document-${name.replace(/\.pdf$/, "")}-waiting`);
    }
    assert.deepEqual(await problems(driver), []);
  });

  it("puts the rows in the ledger once the person confirms them", async () => {
    const { driver } = session;
    for (const name of FILES) {
      await open(driver, name, "review");
      await clickButton(driver, "Confirm these rows");
      await waitForText(driver, CHECKED[name].confirmed);
      const detail = await call(driver, "documents_detail", { relative: name });
      assert.equal(detail.review, "confirmed");
      assert.equal(detail.verified, true);
    }
    await show(driver, "ledger");
    await waitFor(async () => (await column(driver, "book__what")).length === printed.length, "the ledger's fifteen lines");
    const dates = await column(driver, "book__date");
    const whats = await column(driver, "book__what");
    assert.deepEqual(
      dates.map((date, i) => `${date} ${whats[i]}`).sort(),
      printed.map((r) => `${r.date} ${r.description}`).sort(),
    );
    const text = await bodyText(driver);
    assert.ok(!text.includes("nobody has checked yet"), "every row counts once confirmed");
    assert.ok(!text.includes("Not checked"), "no row is left unchecked");
    await shootScreen(driver, "ledger-day-balances-confirmed");
    assert.deepEqual(await problems(driver), []);
  });
});
