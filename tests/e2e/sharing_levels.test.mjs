// End to end: the activity log says exactly what was granted. A real MCP
// client connects; on the Sharing screen each rung of "How much it can see"
// is chosen in turn, and each time the log's newest line names the level the
// rung shows, its categories included, and the grant the core holds is the
// one that rung stands for. The activity log is shot in both themes and
// checked with axe-core; the console stays clean.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { problems, shootScreen } from "./page_checks.mjs";
import { binary, call, waitFor } from "./session.mjs";
import { Client, sharingSession, shown, StdioClientTransport } from "./sharing_session.mjs";

const text = (s) => JSON.stringify(s);
const button = (driver, label, within = "") =>
  shown(driver, `${within}//button[normalize-space()=${text(label)}]`, `the button "${label}"`);
const tab = (driver, label) =>
  shown(driver, `//button[@role="tab" and starts-with(normalize-space(), ${text(label)})]`, `the tab "${label}"`);

// [the rung's label, the tier and categories it grants]
const RUNGS = [
  ["Monthly summaries", "summaries", false],
  ["Transactions, no descriptions", "amounts", false],
  ["Transactions, with your categories", "amounts", true],
  ["Transactions, names replaced", "alias", true],
  ["Transactions, real names", "real", true],
  ["Nothing", "nothing", false],
];

describe("the activity log's line for each sharing level", () => {
  let f;
  let session;
  let client;

  before(async () => {
    ({ f, session } = await sharingSession(async (driver) => {
      await call(driver, "connect_client", { key: "claude_desktop" });
    }));
    client = new Client({ name: "Claude Desktop", version: "1.0.0" });
    await client.connect(
      new StdioClientTransport({ command: binary, args: ["--mcp"], env: { ...process.env, ...f.env }, stderr: "pipe" }),
    );
    await client.callTool({ name: "monthly_summaries", arguments: {} });
  });

  after(async () => {
    await client?.close().catch(() => {});
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("names the level each rung grants, as the grant holds it", async () => {
    const { driver } = session;
    await (await button(driver, "Sharing", "//nav[contains(@class,'rail')]")).click();
    await (await tab(driver, "What it can see")).click();
    for (const [label, tier, categories] of RUNGS) {
      const rung = `//*[@aria-label="How much it can see"]//*[@role="radio" and starts-with(normalize-space(), ${text(label)})]`;
      const logged = (await call(driver, "activity_recent", { limit: null })).length;
      await (await shown(driver, rung, `the rung "${label}"`)).click();
      const entries = await waitFor(async () => {
        const now = await call(driver, "activity_recent", { limit: null });
        return now.length > logged ? now : null;
      }, `the change to "${label}" written to the log`);
      const claude = (await call(driver, "sharing_clients")).find((c) => c.name === "Claude");
      assert.equal(claude.grant.tier, tier, label);
      assert.equal(claude.grant.share_categories, categories, label);
      const newest = entries.find((e) => /^set what Claude can see to /.test(e.detail ?? ""));
      assert.match(newest.detail, new RegExp(`^set what Claude can see to "${label.toLowerCase()}" \\(`), label);
    }
    await (await button(driver, "Settings", "//nav[contains(@class,'rail')]")).click();
    await (await button(driver, "Open the activity log")).click();
    await shown(driver, `//*[contains(@class,"row__meta") and contains(., "with your categories")]`, "the line of the categories rung");
    await shootScreen(driver, "activity-levels");
  });

  it("kept the console clean", async () => {
    assert.deepEqual(await problems(session.driver), []);
  });
});
