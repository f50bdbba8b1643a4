// End to end: a statement laid out the way a UK bank prints one, imported into
// the real window and read by its reading queue through the PDF reader
// program. Its rows' details wrap onto the line that carries the amount, its
// period prints the year once ("11 June to 10 July 2019"), its labels are in
// letter-spaced type drawn as separate runs, and its table opens with the
// balance brought forward. The ledger must show every row with its printed
// date and whole description, and the document page the period's end as the
// statement date, the printed account number and the printed opening.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { problems, reloadShell } from "./page_checks.mjs";
import { call, folders, makePdfs, startSession, waitFor } from "./session.mjs";

const FILE = "wrapped.pdf";

/** The text of each cell of one column class of the ledger's sheet, line by line. */
const column = (driver, cls) =>
  driver.executeScript(
    `return [...document.querySelectorAll(".book__table tbody tr:not(.book__spacer) ." + arguments[0])].map((c) => c.textContent)`,
    cls,
  );

/** The document page's figure line whose label is `what`: its balance and note. */
const figure = (driver, what) =>
  driver.executeScript(
    `const row = [...document.querySelectorAll(".ledger__row")].find((r) => r.querySelector(".ledger__what")?.textContent === arguments[0]);
     return row ? { balance: row.querySelector(".ledger__balance").textContent, note: row.querySelector(".ledger__note")?.textContent ?? null } : null;`,
    what,
  );

describe("a statement with wrapped rows, a period with its year once and letter-spaced labels", () => {
  let f;
  let session;
  let printed;

  before(async () => {
    f = folders();
    const source = join(f.root, "downloads");
    mkdirSync(source);
    printed = makePdfs(source, { withLayouts: true }).filter((r) => r.file === FILE);
    assert.equal(printed.length, 5);
    session = await startSession(f.env);
    const { driver } = session;
    await call(driver, "library_choose_root", { path: join(f.root, "library") });
    const outcome = await call(driver, "library_import_file", { source: join(source, FILE) });
    assert.equal(outcome.status, "imported", JSON.stringify(outcome));
    // As the page does after an import: the reading queue reads the file.
    await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.__progress = [];
      window.quillomere.listen("documents://progress", (p) => window.__progress.push(p)).then(() => done());`);
    await call(driver, "queue_add", { paths: [outcome.name] });
    await waitFor(
      async () => (await driver.executeScript("return window.__progress.length")) >= 1,
      "the reading queue to read the statement",
      60000,
    );
    const [progress] = await driver.executeScript("return window.__progress");
    assert.equal(progress.error, null, JSON.stringify(progress));
    assert.equal(progress.filed.verified, true, `the statement is proven: ${JSON.stringify(progress)}`);
    const account = await call(driver, "accounts_create", { label: "Current", bank: null, accountNumber: null, currency: "GBP" });
    await call(driver, "documents_set_account", { relative: outcome.name, accountId: account.id });
    await reloadShell(driver);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("shows every row in the ledger with its printed date and whole description", async () => {
    const { driver } = session;
    const rail = await waitFor(async () => {
      const found = await driver.findElements({ xpath: `//button[contains(@class,"nav-item") and normalize-space()="Ledger"]` });
      return found[0] ?? null;
    }, "the rail's Ledger");
    await rail.click();
    await waitFor(async () => (await column(driver, "book__what")).length === printed.length, "the ledger's five lines");
    const dates = await column(driver, "book__date");
    const whats = await column(driver, "book__what");
    const shown = dates.map((date, i) => `${date} ${whats[i]}`).sort();
    assert.deepEqual(shown, printed.map((r) => `${r.date} ${r.description}`).sort());
    assert.ok(whats.includes("ATM CORNER SHOP 12 CITY CENTRE @18:53"), whats.join(" | "));
  });

  it("shows the period's end as statement date, the printed account number and the printed opening", async () => {
    const { driver } = session;
    await driver.executeScript("window.quillomereTest.open(arguments[0], arguments[1])", FILE, "ledger");
    await waitFor(async () => (await figure(driver, "Opening balance")) !== null, "the document page's figures");
    const longDate = await driver.executeScript(
      `return new Intl.DateTimeFormat(undefined, { day: "numeric", month: "long", year: "numeric" }).format(new Date(2019, 6, 10))`,
    );
    assert.equal((await figure(driver, "Statement date")).balance, longDate);
    assert.equal((await figure(driver, "Printed on the page")).balance, "41234567");
    assert.deepEqual(await figure(driver, "Opening balance"), { balance: "366.39", note: "as printed on the statement" });
    assert.deepEqual(await problems(driver), []);
  });
});
