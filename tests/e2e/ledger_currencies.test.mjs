// End to end: the ledger's totals never add up money of different currencies.
// Three statements read and proven but filed under no account (their
// currencies unknown to the ledger, as a statement's are until it has an
// account) are counted as shown, with no sum; filed under two accounts of one
// currency, two of them give that currency's total, and the third is still in
// none. Each state is shot in both themes and checked with axe-core; the
// console stays clean.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { axeViolations, problems, screens, WATCH } from "./page_checks.mjs";
import { call, folders, libraryWithPdfs, startSession, waitFor } from "./session.mjs";

async function settle(driver) {
  await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))");
}

async function shoot(driver, screen) {
  for (const theme of ["light", "dark"]) {
    await driver.executeScript(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
    await settle(driver);
    writeFileSync(join(screens, `${screen}-${theme}.png`), await driver.takeScreenshot(), "base64");
    assert.deepEqual(await axeViolations(driver), [], `${screen} in the ${theme} theme`);
  }
  await driver.executeScript(`document.documentElement.setAttribute("data-theme", "light")`);
}

const totalLines = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll(".book__totals p")].map((p) => p.textContent)`);

async function reload(driver) {
  await driver.navigate().refresh();
  await waitFor(
    () => driver.executeScript(`return document.readyState === "complete" && !!document.querySelector(".nav-item")`),
    "the page after the reload",
  );
  await driver.executeScript(WATCH);
}

async function openLedger(driver) {
  const rail = await waitFor(async () => {
    for (const el of await driver.findElements({ xpath: `//button[contains(@class,"nav-item") and normalize-space()="Ledger"]` }))
      if (await el.isDisplayed()) return el;
    return null;
  }, "the rail's Ledger");
  await rail.click();
}

const money = (cents) =>
  (cents / 100).toLocaleString("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 2 });

describe("the ledger's totals, one currency to a total", () => {
  let f;
  let session;
  let rows;
  let names;

  before(async () => {
    f = folders();
    mkdirSync(screens, { recursive: true });
    session = await startSession(f.env);
    const { driver } = session;
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    const made = await libraryWithPdfs(driver, f.root, ["march.pdf", "april.pdf", "savings.pdf"]);
    rows = made.rows;
    names = made.names;
    for (const relative of names) {
      const filed = await call(driver, "documents_read", { relative });
      assert.equal(filed.verified, true, `${relative}: ${JSON.stringify(filed)}`);
    }
    await reload(driver);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("adds up no statement without an account, and counts its rows as shown", async () => {
    const { driver } = session;
    await openLedger(driver);
    let seen = [];
    await waitFor(async () => (seen = await totalLines(driver)).length > 0, "the totals").catch((e) => {
      throw new Error(`${e.message}; seen ${JSON.stringify(seen)}`);
    });
    assert.deepEqual(seen, [`no account · ${rows.length} shown · not counted in any total until their statements have an account`]);
    assert.doesNotMatch((await totalLines(driver)).join("\n"), /out |in \d/);
    await shoot(driver, "ledger-no-account");
  });

  it("gives one currency's total over two accounts of it, and still none for the statement without one", async () => {
    const { driver } = session;
    const current = await call(driver, "accounts_create", { label: "Current", bank: null, accountNumber: null, currency: "GBP" });
    const saver = await call(driver, "accounts_create", { label: "Saver", bank: null, accountNumber: null, currency: "GBP" });
    const [march, april, savings] = names;
    await call(driver, "documents_set_account", { relative: march, accountId: current.id });
    await call(driver, "documents_set_account", { relative: savings, accountId: saver.id });
    const filed = rows.filter((r) => r.file === "march.pdf" || r.file === "savings.pdf");
    const loose = rows.filter((r) => r.file === "april.pdf");
    assert.ok(filed.length > 0 && loose.length > 0, "the builder prints rows on each statement");
    const out = filed.filter((r) => r.cents < 0).reduce((s, r) => s - r.cents, 0);
    const inSum = filed.filter((r) => r.cents > 0).reduce((s, r) => s + r.cents, 0);
    const expected = [
      `GBP · ${filed.length} shown · out ${money(out)} · in ${money(inSum)}`,
      `no account · ${loose.length} shown · not counted in any total until ${loose.length === 1 ? "its statement has" : "their statements have"} an account`,
    ];
    let seen = [];
    await waitFor(async () => JSON.stringify((seen = await totalLines(driver))) === JSON.stringify(expected), "one total for GBP").catch(
      (e) => {
        throw new Error(`${e.message}; seen ${JSON.stringify(seen)}, expected ${JSON.stringify(expected)}; april is ${april}`);
      },
    );
    await shoot(driver, "ledger-one-currency");
  });

  it("kept the console clean", async () => {
    assert.deepEqual(await problems(session.driver), []);
  });
});
