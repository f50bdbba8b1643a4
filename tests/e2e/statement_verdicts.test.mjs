// End to end: what a statement's verdict makes of it in the real window, the
// files read by the reading queue through the PDF reader program. A file
// holding a February and a March statement keeps nothing as fact. A card
// statement, once its rows are confirmed on its page, shows its purchases as
// money out and its payment as money in, in the ledger and in the spending
// answer a real MCP client is given. Genuine layouts the reader may fail to
// read (a closing line in unknown words, amounts without a leading zero,
// wrapped cents, a table cut into pieces, a marker after the summary's
// balances, a row printing money out and in, two accounts, a savings account
// with no transactions, a currency note under a purchase) are never said,
// on their page or in the review list, not to add up. Every page is shot in
// both themes and checked with axe-core; the console stays clean.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { bodyText, button, problems, reloadShell, screens, shootScreen, waitForText } from "./page_checks.mjs";
import { binary, call, folders, makePdfs, importAndRead, startSession, waitFor } from "./session.mjs";
import { Client, StdioClientTransport } from "./sharing_session.mjs";

const GENUINE = [
  "neuersaldo.pdf",
  "barecents.pdf",
  "wrappedcents.pdf",
  "cutpieces.pdf",
  "marker.pdf",
  "exchange.pdf",
  "twoaccounts.pdf",
  "nilsavings.pdf",
  "currencynote.pdf",
];
const FILES = ["twostatements.pdf", "owedcard.pdf", ...GENUINE];
const NOT_ADDED_UP = "did not add up";
// What a document's page says first, whichever way its reading went.
const NOTICES = ["nothing has been stored as fact", "Nothing counts until you confirm them.", "Everything below was read out of the PDF"];

const open = (driver, path, from) => driver.executeScript("window.quillomereTest.open(arguments[0], arguments[1])", path, from);
const show = (driver, view) => driver.executeScript("window.quillomereTest.show(arguments[0])", view);
const textOf = (result) => result.content[0].text;

// Opens a document's page from the review list and answers its text once its
// notice is drawn.
async function pageOf(driver, name) {
  await open(driver, name, "review");
  let text = "";
  await waitFor(async () => {
    text = await bodyText(driver);
    return text.includes(name) && NOTICES.some((n) => text.includes(n));
  }, `the page of ${name} with its notice`);
  return text;
}

describe("what a statement's verdict makes of it in the window", () => {
  let f;
  let session;
  let owed;
  let client;
  const filed = {};

  before(async () => {
    f = folders();
    mkdirSync(screens, { recursive: true });
    const source = join(f.root, "downloads");
    mkdirSync(source);
    owed = makePdfs(source, { withVerdicts: true }).filter((r) => r.file === "owedcard.pdf");
    assert.equal(owed.length, 4);
    session = await startSession(f.env);
    const { driver } = session;
    Object.assign(filed, await importAndRead(driver, join(f.root, "library"), source, FILES, { asStatements: true }));
    await reloadShell(driver);
  });

  after(async () => {
    await client?.close();
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("keeps nothing of a file holding two statements", async () => {
    const { driver } = session;
    const p = filed["twostatements.pdf"];
    assert.equal(p.verified, false, JSON.stringify(p));
    assert.equal(p.transactions, 0, JSON.stringify(p));
    const detail = await call(driver, "documents_detail", { relative: "twostatements.pdf" });
    assert.notEqual(detail.review, "unchecked");
    assert.deepEqual(detail.movements, []);
    assert.equal(detail.closing_balance, null);
    const text = await pageOf(driver, "twostatements.pdf");
    assert.ok(text.includes("nothing has been stored as fact"), text);
    assert.ok(!text.includes(NOT_ADDED_UP), text);
    await shootScreen(driver, "document-two-statements");
    assert.deepEqual(await problems(driver), []);
  });

  it("shows a confirmed card's purchases as money out in the ledger", async () => {
    const { driver } = session;
    const waiting = await call(driver, "documents_detail", { relative: "owedcard.pdf" });
    assert.equal(waiting.review, "unchecked", JSON.stringify(waiting.checks));
    await pageOf(driver, "owedcard.pdf");
    await (await button(driver, "Confirm these rows")).click();
    await waitFor(
      async () => (await call(driver, "documents_detail", { relative: "owedcard.pdf" })).review === "confirmed",
      "the card's rows to be confirmed",
    );
    const account = await call(driver, "accounts_create", { label: "Card", bank: null, accountNumber: null, currency: "GBP" });
    await call(driver, "documents_set_account", { relative: "owedcard.pdf", accountId: account.id });

    const ledger = (await call(driver, "ledger_list")).filter((r) => r.account_label === "Card");
    assert.deepEqual(
      ledger.map((r) => `${r.occurred_on} ${r.description} ${r.direction === "out" ? -r.amount : r.amount}`).sort(),
      owed.map((r) => `${r.date} ${r.description} ${r.cents}`).sort(),
    );
    // What is owed is below zero after every row.
    for (const r of ledger) assert.ok(r.balance_after < 0, JSON.stringify(r));

    await reloadShell(driver);
    await (await button(driver, "Ledger")).click();
    let totals = "";
    await waitFor(async () => {
      totals = await driver.executeScript(`const t = document.querySelector(".book__totals"); return t ? t.innerText : ""`);
      return totals.includes("GBP");
    }, "the ledger's totals for the card");
    assert.match(totals, /GBP · 4 shown · out 1,000\.00 · in 300\.00/);
    await shootScreen(driver, "ledger-owed-card");
    assert.deepEqual(await problems(driver), []);
  });

  it("counts the card's purchases as spending in the answer a real MCP client is given", async () => {
    const { driver } = session;
    client = new Client({ name: "statement-verdicts-e2e", version: "1.0.0" });
    await client.connect(
      new StdioClientTransport({ command: binary, args: ["--mcp"], env: { ...process.env, ...f.env }, stderr: "pipe" }),
    );
    // A new AI sees nothing until the person sets what it may see.
    assert.match(textOf(await client.callTool({ name: "spending_by_category", arguments: {} })), /^Nothing\. /);
    const [recorded] = await call(driver, "sharing_clients");
    await call(driver, "sharing_set_grant", {
      clientId: recorded.id,
      tier: "summaries",
      allAccounts: true,
      accountIds: [],
      window: null,
      duration: "until_off",
      shareCategories: true,
    });
    const spending = textOf(await client.callTool({ name: "spending_by_category", arguments: {} }));
    assert.match(spending, /^Money out by category, from statements Quillomere has read and verified\.\n/);
    // The purchases (120.00, 380.00, 500.00), not the payment.
    assert.match(spending, /\nCard \(GBP\)\n  2019-05\n +1000\.00   no category(\n|$)/, spending);
  });

  it("never says of a genuine layout that its figures did not add up", async () => {
    const { driver } = session;
    for (const name of GENUINE) {
      const text = await pageOf(driver, name);
      assert.ok(!text.includes(NOT_ADDED_UP), `${name}: ${text}`);
    }
    // The page of the layout the shot is named for, not the last one walked.
    await pageOf(driver, "neuersaldo.pdf");
    await shootScreen(driver, "document-neuer-saldo");
    const listed = (await call(driver, "documents_list")).filter((d) => GENUINE.includes(d.path) && !d.verified);
    await show(driver, "review");
    await waitForText(driver, "Documents to check");
    for (const d of listed) await waitForText(driver, d.path);
    const text = await bodyText(driver);
    assert.ok(!text.includes(NOT_ADDED_UP), text);
    await shootScreen(driver, "review-genuine-layouts");
    assert.deepEqual(await problems(driver), []);
  });
});
