// End to end: an encrypted backup through the page's own command layer in the
// real window. Choose a library, protect it with a passphrase, make a backup
// outside the library, check and inspect it; a copy with one byte flipped is
// refused with the damaged-backup sentence.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { folders, invoke, makePdfs, startSession } from "./session.mjs";

const passphrase = "quarry velvet lantern mosaic harbour";
const damaged = "This backup is damaged or incomplete, so none of it can be trusted. Try another backup.";

describe("backups", () => {
  let f;
  let session;
  let library;
  let backups;
  let recovery;

  before(async () => {
    f = folders();
    library = join(f.root, "library");
    backups = join(f.root, "backups");
    mkdirSync(library, { recursive: true });
    mkdirSync(backups, { recursive: true });
    makePdfs(library);
    writeFileSync(join(library, "notes.md"), "# notes\n");
    session = await startSession(f.env);
  });

  after(async () => {
    await session?.stop();
    rmSync(f.root, { recursive: true, force: true });
  });

  it("refuses a backup before a passphrase is set", async () => {
    const r = await invoke(session.driver, "library_choose_root", { path: library });
    assert.equal(r.ok, true, r.error);
    const refused = await invoke(session.driver, "backup_make", {
      destination: join(backups, "early.quilbackup"),
      secret: passphrase,
      recovery: false,
    });
    assert.deepEqual(refused, {
      ok: false,
      error: "A backup is encrypted with your passphrase, so set one first in Settings → Passphrase.",
    });
  });

  it("makes a backup outside the library once protected", async () => {
    const protect = await invoke(session.driver, "vault_protect", { passphrase });
    assert.equal(protect.ok, true, protect.error);
    recovery = protect.value;

    const inside = await invoke(session.driver, "backup_make", {
      destination: join(library, "inside.quilbackup"),
      secret: passphrase,
      recovery: false,
    });
    assert.equal(inside.ok, false);
    assert.match(inside.error, /^Save the backup outside your library folder\./);

    const dest = join(backups, "mine.quilbackup");
    const made = await invoke(session.driver, "backup_make", { destination: dest, secret: passphrase, recovery: false });
    assert.equal(made.ok, true, made.error);
    assert.equal(made.value.app_version, "0.6.0");
    assert.equal(made.value.schema_version, 9);
    assert.equal(made.value.files, 6);
    assert.equal(made.value.in_trash, 0);
    assert.deepEqual(made.value.missing, []);
    assert.equal(made.value.bytes, statSync(dest).size);
    assert.equal(statSync(dest).mode & 0o777, 0o600);
    assert.deepEqual(readdirSync(backups), ["mine.quilbackup"]);
    assert.deepEqual(
      readdirSync(f.appData).filter((n) => n.startsWith("backup-") || n.startsWith("check-")),
      [],
    );
  });

  it("checks the backup with the passphrase and with the recovery key", async () => {
    const dest = join(backups, "mine.quilbackup");
    const checked = await invoke(session.driver, "backup_check", { source: dest, secret: passphrase, recovery: false });
    assert.equal(checked.ok, true, checked.error);
    assert.equal(checked.value.files, 6);
    assert.equal(checked.value.bytes, statSync(dest).size);
    const byRecovery = await invoke(session.driver, "backup_check", { source: dest, secret: recovery, recovery: true });
    assert.equal(byRecovery.ok, true, byRecovery.error);
  });

  it("inspects the backup without a secret", async () => {
    const info = await invoke(session.driver, "backup_inspect", { source: join(backups, "mine.quilbackup") });
    assert.equal(info.ok, true, info.error);
    // The driver hands objects over with their keys in an order of its own.
    assert.deepEqual(Object.keys(info.value).sort(), ["app_version", "current_lock", "made_at"]);
    assert.equal(info.value.current_lock, true, "the passphrase in force opens a backup made here");
    assert.match(info.value.made_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    assert.equal(info.value.app_version, "0.6.0");
    const notOne = await invoke(session.driver, "backup_inspect", { source: join(library, "notes.md") });
    assert.deepEqual(notOne, { ok: false, error: "That file is not a Quillomere backup." });
  });

  it("refuses a copy with one flipped byte", async () => {
    const dest = join(backups, "mine.quilbackup");
    const copy = join(backups, "flipped.quilbackup");
    copyFileSync(dest, copy);
    const bytes = readFileSync(copy);
    const at = Math.floor(bytes.length / 2);
    bytes[at] ^= 0x01;
    writeFileSync(copy, bytes);
    const checked = await invoke(session.driver, "backup_check", { source: copy, secret: passphrase, recovery: false });
    assert.deepEqual(checked, { ok: false, error: damaged });
    assert.ok(existsSync(dest));
  });
});
