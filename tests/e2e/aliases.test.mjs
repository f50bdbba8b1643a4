// End to end: shared-as names through the page's own command layer in the real
// window. Choose a library, import a statement and wait until it is read, share
// one description under a new name, remove that name, make another, and start
// the window again on the same folders: the removed number is never handed out
// again and the ledger list shows the names.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { folders, invoke, makePdfs, startSession, waitFor } from "./session.mjs";

async function ok(driver, cmd, args = {}) {
  const r = await invoke(driver, cmd, args);
  assert.equal(r.ok, true, `${cmd}: ${r.error}`);
  return r.value;
}

function share(driver, description) {
  return ok(driver, "contacts_share", { descriptions: [description], contact: null, phrase: null, following: [] });
}

describe("shared-as names", () => {
  let f;
  let session;
  let library;
  let descriptions;

  before(async () => {
    f = folders();
    library = join(f.root, "library");
    const outside = join(f.root, "incoming");
    mkdirSync(library, { recursive: true });
    mkdirSync(outside, { recursive: true });
    makePdfs(outside);
    session = await startSession(f.env);
    const { driver } = session;
    await ok(driver, "library_choose_root", { path: library });
    const imported = await ok(driver, "library_import_file", {
      source: join(outside, "march.pdf"),
      onConflict: null,
      allowDuplicate: false,
    });
    assert.equal(imported.status, "imported");
    await ok(driver, "queue_add", { paths: [imported.name] });
    let seen = [];
    await waitFor(
      async () => {
        seen = await ok(driver, "documents_list");
        return seen.some((d) => d.path === imported.name && d.verified && d.transactions > 0);
      },
      "march.pdf to be read and proven",
      60000,
    ).catch(async (e) => {
      const direct = await invoke(driver, "documents_read", { relative: imported.name });
      throw new Error(`${e.message}; documents: ${JSON.stringify(seen)}; read now: ${JSON.stringify(direct)}`);
    });
    const rows = await ok(driver, "ledger_list");
    descriptions = [...new Set(rows.map((r) => r.description).filter((d) => d && d.trim()))];
    assert.ok(descriptions.length >= 2, "the statement prints at least two descriptions");
  });

  after(async () => {
    await session?.stop();
    rmSync(f.root, { recursive: true, force: true });
  });

  it("shares, removes and shares again without reusing a number", async () => {
    const { driver } = session;
    assert.equal(await share(driver, descriptions[0]), "Contact 1");
    const [first] = await ok(driver, "contacts_list");
    assert.equal(first.name, "Contact 1");
    assert.equal(await ok(driver, "contacts_remove", { id: first.id }), 1);
    assert.deepEqual(await ok(driver, "contacts_list"), []);
    assert.equal(await share(driver, descriptions[1]), "Contact 2");
  });

  it("keeps the names and the highest number across a restart", async () => {
    // The window closes while a command runs and another waits behind it: both
    // are finished before the process lets go of what they use.
    await session.driver.executeScript(
      `window.quillomere.invoke("automation_wait", { ms: 1000 }); window.quillomere.invoke("contacts_list", {});`,
    );
    await session.stop();
    session = null;
    const socket = join(f.env.XDG_RUNTIME_DIR, "com.quillomere.desktop", "instance.sock");
    await waitFor(() => !existsSync(socket), "the first process to end");
    session = await startSession(f.env);
    const { driver } = session;

    const rows = await ok(driver, "ledger_list");
    const named = rows.filter((r) => r.description === descriptions[1]);
    assert.ok(named.length >= 1);
    for (const r of named) assert.equal(r.shared_as, "Contact 2");
    assert.ok(rows.filter((r) => r.description === descriptions[0]).every((r) => r.shared_as === null));

    assert.equal(await share(driver, descriptions[0]), "Contact 3");
    const names = (await ok(driver, "contacts_list")).map((c) => c.name);
    assert.deepEqual(names, ["Contact 2", "Contact 3"]);
    const again = await ok(driver, "ledger_list");
    assert.ok(again.filter((r) => r.description === descriptions[0]).every((r) => r.shared_as === "Contact 3"));
  });
});
