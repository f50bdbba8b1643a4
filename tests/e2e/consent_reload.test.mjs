// End to end: the page is loaded again while an AI's consent question is open.
// The official MCP SDK client asks through the real `quillomere --mcp` under a
// grant that asks each time; once the question is open the page is reloaded,
// and the reloaded page shows the same question, whose answer reaches the AI.
// The reloaded question is shot in both themes at both sizes and checked with
// axe-core, each size under a question of its own: a question is open for 40
// seconds, which a loaded machine can spend on four shots and their checks.
// The wait budget is the longest the test build accepts, so that a slow reload
// on a loaded machine still falls well inside it; every step waits for its
// condition, none for a duration.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { button, screens, settle, shoot } from "./page_checks.mjs";
import { binary, call, folders, provenStatementsUnderAccount, startSession, waitFor } from "./session.mjs";

const sdk = join(dirname(fileURLToPath(import.meta.url)), "../mcp/sdk-client/node_modules/@modelcontextprotocol/sdk");
assert.ok(existsSync(sdk), `the MCP SDK is installed in ${sdk} (npm ci in tests/mcp/sdk-client)`);
const { Client } = await import(pathToFileURL(join(sdk, "dist/esm/client/index.js")).href);
const { StdioClientTransport } = await import(pathToFileURL(join(sdk, "dist/esm/client/stdio.js")).href);

const BUDGET_MS = 40000;

describe("a consent question across a reload", () => {
  let f;
  let session;
  let mcp;

  before(async () => {
    f = folders();
    session = await startSession({ ...f.env, QUILLOMERE_TEST_CONSENT_BUDGET_MS: String(BUDGET_MS) });
    const { driver } = session;
    await provenStatementsUnderAccount(driver, f.root);
    mcp = new Client({ name: "Claude Desktop", version: "1.0.0" });
    await mcp.connect(
      new StdioClientTransport({ command: binary, args: ["--mcp"], env: { ...process.env, ...f.env }, stderr: "pipe" }),
    );
    const client = await waitFor(
      async () => (await call(driver, "sharing_clients")).find((c) => c.name === "Claude"),
      "the greeting to record the client",
    );
    await call(driver, "sharing_set_grant", {
      clientId: client.id,
      tier: "real",
      allAccounts: true,
      accountIds: [],
      window: null,
      duration: "ask",
      shareCategories: true,
    });
  });

  after(async () => {
    await mcp?.close();
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true });
  });

  it("shows the open question again on the reloaded page, and its answer reaches the AI", async () => {
    const { driver } = session;
    const pending = mcp.callTool({ name: "monthly_summaries", arguments: {} });
    const open = await waitFor(async () => call(driver, "sharing_open_question"), "the question to be open");
    await driver.navigate().refresh();
    const title = await waitFor(
      () => driver.executeScript(`const d = document.querySelector("dialog[open]"); return d && d.textContent;`),
      "the reloaded page to show the question",
    );
    assert.match(title, /Claude wants your monthly summaries/);
    const allow = await button(driver, "Allow once");
    await waitFor(async () => allow.isEnabled(), "the Allow buttons to be ready");
    await allow.click();
    const answer = await pending;
    assert.match(answer.content[0].text, /^Monthly summaries, from statements Quillomere has read and verified\.\n/);
    assert.equal(await call(driver, "sharing_open_question"), null);
    const history = await call(driver, "sharing_history", { clientId: (await call(driver, "sharing_clients"))[0].id, limit: null });
    assert.ok(history.some((d) => d.outcome === "allowed_once"), JSON.stringify(history));
    assert.ok(open.id, "the core named the question");
  });

  it("shows the reloaded question whole at each size, in both themes", async () => {
    const { driver } = session;
    mkdirSync(screens, { recursive: true });
    // No colour is caught half way through its change to the other theme.
    const still = `document.documentElement.style.setProperty("--duration", "0s")`;
    for (const [width, height, name] of [[1280, 800, "ai-request-reloaded"], [960, 640, "ai-request-reloaded-960x640"]]) {
      await driver.manage().window().setRect({ width, height });
      const pending = mcp.callTool({ name: "monthly_summaries", arguments: {} });
      await waitFor(async () => call(driver, "sharing_open_question"), "the question to be open");
      await driver.navigate().refresh();
      await waitFor(
        () => driver.executeScript(`return !!document.querySelector("dialog[open]")`),
        "the reloaded page to show the question",
      );
      const allow = await button(driver, "Allow once");
      await waitFor(async () => allow.isEnabled(), "the Allow buttons to be ready");
      await driver.executeScript(still);
      // The pointer rests in a corner, so no button is shot lit by hovering.
      await driver.actions().move({ x: 1, y: 1 }).perform();
      await settle(driver);
      assert.equal(await driver.executeScript("return document.documentElement.scrollWidth <= window.innerWidth"), true, `${name} fits its width`);
      await shoot(driver, name);
      await allow.click();
      assert.match((await pending).content[0].text, /^Monthly summaries, from statements Quillomere has read and verified\.\n/);
    }
    await driver.manage().window().setRect({ width: 1280, height: 800 });
  });
});
