// End to end: the window is closed while a long command is part-way through
// its work on a worker of the asynchronous pool (a backup, a check, a
// restore's apply), each held at one of its steps until the window has gone.
// A backup and a check stop at their next safe point, a restore's apply
// finishes what it began; nothing is left to answer, the program ends on its
// own with no sanitizer report, and the library and the data folder hold
// either the finished work or what was there before: no work file, no
// half-written backup, no half-done restore.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { join } from "node:path";
import { call, folders, libraryWithPdfs, startSession, waitFor } from "./session.mjs";

const passphrase = "quarry velvet lantern mosaic harbour";
// What a sanitizer, or a fault caught on a thread, writes to standard error.
const REPORT = /AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:|fault in /;

// Every file below `folder` but the hidden ones (the trash among them), by its
// relative path, with a hash of its bytes.
function listing(folder, relative = "") {
  const out = {};
  for (const name of readdirSync(join(folder, relative)).sort()) {
    if (name.startsWith(".")) continue;
    const path = join(relative, name);
    if (statSync(join(folder, path)).isDirectory()) Object.assign(out, listing(folder, path));
    else out[path] = createHash("sha256").update(readFileSync(join(folder, path))).digest("hex");
  }
  return out;
}

// The work files a backup, a check or a restore leaves in the data folder while it runs.
const workFiles = (appData) =>
  readdirSync(appData).filter((n) =>
    /^(backup-|check-).*\.db|^unfinished-backup-|^restore(\.json|-under-way\.json|-brought\.json|ing$)/.test(n),
  );

describe("quitting while a long command runs", () => {
  let f;
  let session;
  let library;
  let backups;
  let kept;
  let original;
  let names;

  // Starts the program again on the same folders and unlocks its records.
  async function restart() {
    session = await startSession(f.env);
    await call(session.driver, "vault_unlock", { passphrase });
    return session.driver;
  }

  // The running program's driver, started again when a test before ended it.
  const current = async () => (session ? session.driver : restart());

  // Holds `command` at `step`, closes the window there, and answers once the
  // program has ended; fails on any sanitizer report or fault it wrote. The
  // step must lie outside the database lock: the test asks whether the
  // command is held on the commands worker, behind the page's own calls.
  async function quitDuring(step, command, args) {
    const driver = await current();
    await call(driver, "automation_hold", { step });
    // Its answer never comes: the window has gone by the time it is made.
    await driver.executeScript(`window.quillomere.invoke(arguments[0], arguments[1]); return null;`, command, args);
    await waitFor(() => call(driver, "automation_holding"), `${command} to reach "${step}"`);
    await session.stop();
    const output = session.output();
    session = null;
    const socket = join(f.env.XDG_RUNTIME_DIR, "com.quillomere.desktop", "instance.sock");
    await waitFor(() => !existsSync(socket), "the program to end");
    assert.doesNotMatch(output, REPORT);
  }

  before(async () => {
    f = folders();
    backups = join(f.root, "backups");
    mkdirSync(backups, { recursive: true });
    library = join(f.root, "library");
    session = await startSession(f.env);
    const { driver } = session;
    names = (await libraryWithPdfs(driver, f.root, ["march.pdf", "april.pdf"])).names;
    await call(driver, "vault_protect", { passphrase });
    kept = join(backups, "kept.quilbackup");
    await call(driver, "backup_make", { destination: kept, secret: passphrase, recovery: false });
    original = listing(library);
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true });
  });

  it("stops a backup and leaves no working file and no backup", async () => {
    const keptBytes = readFileSync(kept);
    await quitDuring("working file started", "backup_make", { destination: kept, secret: passphrase, recovery: false });
    // Looked at before a start could clear anything.
    assert.deepEqual(readdirSync(backups), ["kept.quilbackup"]);
    assert.ok(readFileSync(kept).equals(keptBytes), "the earlier backup at that name is as it was");
    assert.deepEqual(workFiles(f.appData), []);
    assert.deepEqual(listing(library), original);

    const driver = await restart();
    await call(driver, "backup_check", { source: kept, secret: passphrase, recovery: false });
  });

  it("stops a check and leaves no copy of the database behind", async () => {
    await quitDuring("check copy written", "backup_check", { source: kept, secret: passphrase, recovery: false });
    assert.deepEqual(workFiles(f.appData), []);
    assert.deepEqual(listing(library), original);
    assert.deepEqual(readdirSync(backups), ["kept.quilbackup"]);
  });

  it("finishes a restore's apply and leaves the library as the backup held it", async () => {
    const driver = await current();
    await call(driver, "library_trash", { relative: names[0] });
    assert.notDeepEqual(listing(library), original);
    await call(driver, "backup_restore_prepare", { source: kept, secret: passphrase, recovery: false });
    // Held outside the database lock, which the page's own calls on the
    // commands worker wait for: the undo copy is written, nothing merged yet.
    await quitDuring("undo copy written", "backup_restore_apply", {});
    // Carried out whole in the run that was quitting: nothing waits for a start.
    assert.deepEqual(workFiles(f.appData), []);
    assert.equal(existsSync(join(f.appData, "before-restore.quilbackup")), false);
    assert.deepEqual(listing(library), original);

    const again = await restart();
    assert.equal(await call(again, "backup_restore_at_start"), null);
    const log = JSON.stringify(await call(again, "activity_recent", { limit: null }));
    assert.ok(log.includes("records went back to a backup from"), log.slice(0, 400));
  });
});
