// End to end: the whole road of an AI request. The official MCP SDK client
// starts the real `quillomere --mcp`, which crosses the local socket to the
// real window (test build); the bridge there answers from the statements the
// reading queue proved, under the grant the Sharing commands set. With a grant
// that asks each time, the question reaches the page as "sharing://asked", the
// test answers it through the page's command, and the answer reaches the
// client; left unanswered, the client gets the refusal once the wait budget
// (shortened for this test build by QUILLOMERE_TEST_CONSENT_BUDGET_MS) ends.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { binary, call, folders, invoke, provenStatementsUnderAccount, startSession, waitFor } from "./session.mjs";

// The SDK is installed once, for the MCP client tests beside this folder.
const sdk = join(dirname(fileURLToPath(import.meta.url)), "../mcp/sdk-client/node_modules/@modelcontextprotocol/sdk");
assert.ok(existsSync(sdk), `the MCP SDK is installed in ${sdk} (npm ci in tests/mcp/sdk-client)`);
const { Client } = await import(pathToFileURL(join(sdk, "dist/esm/client/index.js")).href);
const { StdioClientTransport } = await import(pathToFileURL(join(sdk, "dist/esm/client/stdio.js")).href);

const BUDGET_MS = 4000;
const NOBODY_ANSWERED =
  "Nothing was shared. Quillomere asked the user on screen and nobody answered in time; they may be away from the " +
  "computer. Ask them in the conversation before trying again.";
const textOf = (result) => result.content[0].text;

// What the page heard on the two question events, oldest first.
async function heard(driver) {
  return driver.executeScript("return window.__questions.slice()");
}

describe("AI bridge", () => {
  let f;
  let session;
  let mcp;
  let client;

  before(async () => {
    f = folders();
    session = await startSession({ ...f.env, QUILLOMERE_TEST_CONSENT_BUDGET_MS: String(BUDGET_MS) });
    const { driver } = session;
    await provenStatementsUnderAccount(driver, f.root);
    await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      window.__questions = [];
      Promise.all([
        window.quillomere.listen("sharing://asked", (p) => window.__questions.push({ asked: p })),
        window.quillomere.listen("sharing://settled", (id) => window.__questions.push({ settled: id })),
      ]).then(() => done());`);

    mcp = new Client({ name: "Claude Desktop", version: "1.0.0" });
    await mcp.connect(
      new StdioClientTransport({ command: binary, args: ["--mcp"], env: { ...process.env, ...f.env }, stderr: "pipe" }),
    );
    // The greeting after the handshake records the client in the window.
    // An empty list is no answer yet: wait until the greeting has recorded the client.
    client = await waitFor(
      async () => (await call(driver, "sharing_clients")).find((c) => c.name === "Claude"),
      "the greeting to record the client",
    );
    assert.equal(client.programs[0].name, "Claude Desktop");
  });

  after(async () => {
    await mcp?.close();
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true });
  });

  async function setGrant(duration) {
    await call(session.driver, "sharing_set_grant", {
      clientId: client.id,
      tier: "real",
      allAccounts: true,
      accountIds: [],
      window: null,
      duration,
      shareCategories: true,
    });
  }

  it("answers each of the six tools at the grant the Sharing commands set", async () => {
    await setGrant("until_off");
    const expected = {
      what_can_you_see:
        /^transactions, real names, every account, all dates\. Category names: shared, for the ones the user allowed\. Nothing else: no documents, notes or files\.$/,
      monthly_summaries: /^Monthly summaries, from statements Quillomere has read and verified\.\n/,
      transactions_without_descriptions: /^Transactions, from statements Quillomere has read and verified\.\n/,
      transactions_with_aliases: /^Transactions, from statements Quillomere has read and verified\.\nNames are replaced\./,
      transactions_with_real_names: /^Transactions, from statements Quillomere has read and verified\.\n/,
      spending_by_category: /^Money out by category, from statements Quillomere has read and verified\.\n/,
    };
    for (const [name, pattern] of Object.entries(expected)) {
      const text = textOf(await mcp.callTool({ name, arguments: {} }));
      assert.match(text, pattern, `${name}:\n${text}`);
    }
    assert.deepEqual(await heard(session.driver), [], "nothing was asked under a standing grant");
  });

  it("asks on screen when the grant asks each time, and the answer reaches the AI", async () => {
    const { driver } = session;
    await setGrant("ask");
    const pending = mcp.callTool({ name: "monthly_summaries", arguments: {} });
    const asked = await waitFor(
      async () => (await heard(driver)).find((e) => e.asked)?.asked,
      "the question to reach the page",
    );
    assert.equal(asked.ai, "Claude");
    assert.equal(asked.program, "Claude Desktop");
    assert.equal(asked.wants, "your monthly summaries");
    assert.equal(asked.within, "every account, all dates");
    assert.equal(await call(driver, "sharing_answer", { id: asked.id, answer: "once" }), null);
    assert.match(textOf(await pending), /^Monthly summaries, from statements Quillomere has read and verified\.\n/);
    const settled = (await heard(driver)).filter((e) => e.settled === asked.id);
    assert.equal(settled.length, 1, "the question was settled exactly once");
    const late = await invoke(driver, "sharing_answer", { id: asked.id, answer: "no" });
    assert.equal(late.ok, false);
    assert.equal(late.error, "that question has already closed");
  });

  it("refuses when nobody answers within the budget", async () => {
    const { driver } = session;
    const before = (await heard(driver)).length;
    const started = Date.now();
    const text = textOf(await mcp.callTool({ name: "transactions_with_real_names", arguments: {} }));
    assert.equal(text, NOBODY_ANSWERED);
    assert.ok(Date.now() - started >= BUDGET_MS - 500, "the bridge waited for the budget");
    const events = (await heard(driver)).slice(before);
    assert.equal(events.filter((e) => e.asked).length, 1);
    assert.equal(events.filter((e) => e.settled).length, 1);
  });

  it("keeps a history row for each fact answer and refusal", async () => {
    const history = await call(session.driver, "sharing_history", { clientId: client.id, limit: null });
    assert.deepEqual(
      history.map((d) => `${d.outcome} ${d.tool}`).sort(),
      [
        "allowed_once monthly_summaries",
        "refused transactions_with_real_names",
        "shared monthly_summaries",
        "shared spending_by_category",
        "shared transactions_with_aliases",
        "shared transactions_with_real_names",
        "shared transactions_without_descriptions",
      ],
    );
  });
});
