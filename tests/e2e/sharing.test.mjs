// End to end: AI sharing through the page's own command channel in the real
// window. Two statements made by the tests' PDF builder are imported and read
// by the reading queue and filed under an account; a client is recorded by its
// first request, its grant is set through the Sharing commands, and each fact
// answer is read back through the test build's answering command, which goes
// the road a bridge request goes (grant read under the lock, history row first).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { call, folders, provenStatementsUnderAccount, startSession } from "./session.mjs";


describe("AI sharing", () => {
  let f;
  let session;
  let rows;
  let client;

  before(async () => {
    f = folders();
    session = await startSession(f.env);
    const { driver } = session;
    rows = await provenStatementsUnderAccount(driver, f.root);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true });
  });

  it("records a new client, refuses it, and lets the Sharing screen set its grant", async () => {
    const { driver } = session;
    const first = await call(driver, "automation_sharing_answer", { program: "Claude Desktop", ask: "monthly_summaries" });
    assert.equal(
      first,
      "Nothing. Permission is set to share nothing at all: I can say bank statements exist, and nothing inside them. " +
        "The user changes this on Quillomere's Sharing screen.",
    );
    const clients = await call(driver, "sharing_clients");
    assert.equal(clients.length, 1);
    client = clients[0];
    assert.equal(client.name, "Claude");
    assert.equal(client.programs[0].name, "Claude Desktop");

    const changed = await call(driver, "sharing_set_grant", {
      clientId: client.id,
      tier: "real",
      allAccounts: true,
      accountIds: [],
      window: null,
      duration: "until_off",
      shareCategories: true,
    });
    assert.equal(changed.grant.status, "in_effect");
  });

  it("answers each tool at that grant from the statements the queue read", async () => {
    const { driver } = session;
    const summaries = await call(driver, "automation_sharing_answer", { program: "Claude Desktop", ask: "monthly_summaries" });
    assert.match(summaries, /^Monthly summaries, from statements Quillomere has read and verified\.\n/);
    assert.match(summaries, /\nCurrent \(EUR\) — statements from \d{4}-\d\d-\d\d to \d{4}-\d\d-\d\d\n/);

    const real = await call(driver, "automation_sharing_answer", { program: "Claude Desktop", ask: "transactions_with_real_names" });
    assert.match(real, /^Transactions, from statements Quillomere has read and verified\.\n/);
    const printed = rows.filter((r) => ["march.pdf", "april.pdf"].includes(r.file));
    for (const r of printed.slice(0, 3)) assert.ok(real.includes(r.description), `${r.description} in\n${real}`);

    const none = await call(driver, "automation_sharing_answer", {
      program: "Claude Desktop",
      ask: "transactions_without_descriptions",
    });
    for (const r of printed) assert.ok(!none.includes(r.description), `${r.description} leaked into\n${none}`);

    const aliases = await call(driver, "automation_sharing_answer", { program: "Claude Desktop", ask: "transactions_with_aliases" });
    assert.match(aliases, /^Transactions, from statements Quillomere has read and verified\.\nNames are replaced\./);
    for (const r of printed) assert.ok(!aliases.includes(r.description), `${r.description} leaked into\n${aliases}`);

    const spending = await call(driver, "automation_sharing_answer", { program: "Claude Desktop", ask: "spending_by_category" });
    assert.match(spending, /^Money out by category, from statements Quillomere has read and verified\.\n/);
    assert.match(spending, /   no category/);
  });

  it("keeps a history row for each request, newest first, without contents", async () => {
    const { driver } = session;
    const history = await call(driver, "sharing_history", { clientId: client.id, limit: null });
    // Newest first by time; rows written within one second come in no set order.
    for (let i = 1; i < history.length; i++) assert.ok(history[i - 1].at >= history[i].at, "newest first");
    assert.deepEqual(
      history.map((d) => `${d.outcome} ${d.tool}`).sort(),
      [
        "refused monthly_summaries",
        "shared monthly_summaries",
        "shared spending_by_category",
        "shared transactions_with_aliases",
        "shared transactions_with_real_names",
        "shared transactions_without_descriptions",
      ],
    );
    assert.equal(history.find((d) => d.outcome === "refused").reason, "the permission does not reach this level");
    for (const d of history) {
      for (const r of rows) assert.ok(!d.summary.includes(r.description), d.summary);
    }
  });

  it("disconnecting drops the grant: the next request starts over", async () => {
    const { driver } = session;
    assert.equal(await call(driver, "sharing_disconnect", { clientId: client.id }), null);
    assert.deepEqual(await call(driver, "sharing_clients"), []);
    const again = await call(driver, "automation_sharing_answer", { program: "Claude Code", ask: "monthly_summaries" });
    assert.match(again, /^Nothing\. Permission is set to share nothing at all:/);
  });
});
