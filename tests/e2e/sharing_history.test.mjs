// End to end: the disclosure history says what was sent, in the words the
// grant was given in, on lines that fit. A real AI (the official MCP SDK
// client starting the real `quillomere --mcp`) asks for every kind of answer
// while the permissions panel is set, by clicks, to "Transactions, with your
// categories" and then to "Transactions, no descriptions", on a ledger whose
// groceries are filed under a shared category, with a long account name and a
// long program name. Each history line names what went out (amounts that
// went with category names as "Transactions, with your categories"), each
// refusal what was asked for, no line names a tool by its code name or
// counts "month(s)", every label is one the permissions panel uses, and no
// line is cut at 1280×800 or 960×640. The history is shot in both themes at
// both sizes and checked with axe-core; the console stays clean.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { binary, call, waitFor } from "./session.mjs";
import { cutTexts, problems, settle, shootScreen } from "./page_checks.mjs";
import { Client, sharingSession, shown, StdioClientTransport } from "./sharing_session.mjs";

const PROGRAM = "Claude Desktop, the household-accounts research build of the family Abercrombie-Featherstonehaugh";
const ACCOUNT = "Everyday current account held jointly at the Cooperative Bank";
const lit = (s) => JSON.stringify(s);
const textOf = (result) => result.content[0].text;

const button = (driver, label, within = "") => shown(driver, `${within}//button[normalize-space()=${lit(label)}]`, `the button "${label}"`);
const rung = (driver, label) =>
  shown(driver, `//*[@aria-label="How much it can see"]//*[@role='radio' and starts-with(normalize-space(), ${lit(label)})]`, `the rung "${label}"`);

describe("the disclosure history in the words of the grant", () => {
  let f;
  let session;
  let mcp;
  let client;

  before(async () => {
    ({ f, session } = await sharingSession(async (driver) => {
      const account = (await call(driver, "accounts_list")).find((a) => a.label === "Current");
      await call(driver, "accounts_update", { id: account.id, label: ACCOUNT, bank: null, accountNumber: null, currency: "EUR" });
      // The groceries go under a category the AI may be told of.
      const groceries = (await call(driver, "categories_list")).find((c) => c.name === "Groceries");
      assert.ok(groceries?.shared, "Groceries is shared");
      const grocer = (await call(driver, "ledger_list")).filter((r) => r.description === "Grocer Fresh Market");
      assert.equal(grocer.length, 2);
      await call(driver, "categories_assign", { transactionIds: grocer.map((r) => r.id), categoryId: groceries.id });
    }));
    mcp = new Client({ name: PROGRAM, version: "1.0.0" });
    await mcp.connect(
      new StdioClientTransport({ command: binary, args: ["--mcp"], env: { ...process.env, ...f.env }, stderr: "pipe" }),
    );
  });

  after(async () => {
    await mcp?.close();
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  const ask = async (name) => textOf(await mcp.callTool({ name, arguments: {} }));

  it("records what each request was given, under the grant set by clicks", async () => {
    const { driver } = session;
    // Its first request meets the new AI's grant of nothing.
    assert.match(await ask("monthly_summaries"), /^Nothing\. Permission is set to share nothing at all:/);
    await (await button(driver, "Sharing", "//nav[contains(@class,'rail')]")).click();
    await (await shown(driver, `//nav[@aria-label="Your AIs"]//button[starts-with(normalize-space(),"Claude")]`, "Claude in the list")).click();
    await (await rung(driver, "Transactions, with your categories")).click();
    await (await shown(driver, `//*[@aria-label="For how long"]//*[@role='radio' and normalize-space()="Until I turn it off"]`, "Until I turn it off")).click();
    client = await waitFor(async () => {
      const c = (await call(driver, "sharing_clients"))[0];
      return c.grant.tier === "amounts" && c.grant.share_categories && c.grant.duration === "until_off" ? c : null;
    }, "the grant to be saved");

    const withCategories = await ask("transactions_without_descriptions");
    assert.match(withCategories, /\[Groceries\]/, "the category names went with the amounts");
    assert.match(await ask("monthly_summaries"), /^Monthly summaries, from statements/);
    assert.match(await ask("spending_by_category"), /^Money out by category/);
    assert.match(await ask("transactions_with_real_names"), /^Nothing was shared\. The user has not allowed this\./);

    // Without the categories, amounts go alone and spending by category is refused.
    await (await rung(driver, "Transactions, no descriptions")).click();
    await waitFor(async () => !(await call(driver, "sharing_clients"))[0].grant.share_categories, "the categories to be turned off");
    assert.doesNotMatch(await ask("transactions_without_descriptions"), /\[Groceries\]/);
    assert.match(await ask("spending_by_category"), /^Nothing was shared\. The user has not allowed Quillomere to send category names/);
  });

  it("names what was sent in the grant screen's words, on lines that fit", async () => {
    const { driver } = session;
    const rungs = await driver.executeScript(`return [...document.querySelectorAll(".rung__name")].map((e) => e.textContent)`);
    assert.ok(rungs.includes("Transactions, with your categories"), JSON.stringify(rungs));
    await (await shown(driver, `//button[@role="tab" and starts-with(normalize-space(),"What it took")]`, "the history tab")).click();
    const lines = await waitFor(async () => {
      const found = await driver.executeScript(
        `return [...document.querySelectorAll(".rows--history .row")].map((r) => ({
           title: r.querySelector(".row__title").textContent, meta: r.querySelector(".row__meta").textContent }))`,
      );
      return found.length === 7 ? found : null;
    }, "the seven history lines");
    // What each line says was sent or asked for: the meta line between its time and its program.
    const said = lines.map(({ title, meta }) => {
      const parts = meta.split(" · ");
      assert.equal(parts.at(-1), PROGRAM, meta);
      return { title, what: parts.slice(1, -1).join(" · ") };
    });
    const find = (what, title) => said.filter((s) => s.what === what && title.test(s.title));
    // Rows written within one second come in no set order: each is found by what it says.
    assert.equal(find("asked for Monthly summaries", /^Refused /).length, 1, JSON.stringify(said, null, 1));
    assert.equal(find("Transactions, with your categories", new RegExp(`^Shared Transactions, with your categories · ${ACCOUNT} · `)).length, 1, JSON.stringify(said, null, 1));
    assert.equal(find("Transactions, no descriptions", new RegExp(`^Shared Transactions, no descriptions · ${ACCOUNT} · `)).length, 1, JSON.stringify(said, null, 1));
    assert.equal(find("Monthly summaries", /^Shared Monthly summaries · .* · 2 months, 9 transactions$/).length, 1, JSON.stringify(said, null, 1));
    assert.equal(find("Spending by category", /^Shared Spending by category · /).length, 1, JSON.stringify(said, null, 1));
    assert.equal(find("asked for Transactions, real names", /^Refused /).length, 1, JSON.stringify(said, null, 1));
    assert.equal(find("asked for Spending by category", /^Refused /).length, 1, JSON.stringify(said, null, 1));
    for (const { title, what } of said) {
      assert.doesNotMatch(`${title} ${what}`, /month\(s\)|_/, "no code name and no month(s)");
      const label = what.replace(/^asked for /, "");
      assert.ok(rungs.includes(label) || label === "Spending by category", `"${label}" is a label of the grant screen`);
    }
    for (const [width, height] of [[1280, 800], [960, 640]]) {
      await driver.manage().window().setRect({ width, height });
      await settle(driver);
      assert.deepEqual(await cutTexts(driver, ".rows--history .row__title, .rows--history .row__meta"), [], `no line is cut at ${width}×${height}`);
    }
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    await shootScreen(driver, "sharing-history-labels", ".rows--history");
    assert.deepEqual(await problems(driver), []);
    assert.ok(client);
  });
});
