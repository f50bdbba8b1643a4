// End to end: the ledger's totals never add up money of different currencies.
// Three statements read and proven but filed under no account (their
// currencies unknown to the ledger, as a statement's are until it has an
// account) are counted as shown, with no sum; filed under two accounts of one
// currency, two of them give that currency's total, and the third is still in
// none. Each state is shot in both themes and checked with axe-core; the
// console stays clean.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { problems, rail, reloadShell, shoot } from "./page_checks.mjs";
import { call, waitFor } from "./session.mjs";
import { provenStatementsSession } from "./statement_session.mjs";

const totalLines = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll(".book__totals p")].map((p) => p.textContent)`);

const money = (cents) =>
  (cents / 100).toLocaleString("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 2 });

describe("the ledger's totals, one currency to a total", () => {
  let f;
  let session;
  let rows;
  let names;

  before(async () => {
    ({ f, session, rows, names } = await provenStatementsSession(["march.pdf", "april.pdf", "savings.pdf"]));
    await reloadShell(session.driver);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("adds up no statement without an account, and counts its rows as shown", async () => {
    const { driver } = session;
    await (await rail(driver, "Ledger")).click();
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
