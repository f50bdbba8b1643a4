// End to end: a restore through the page's own command layer in the real
// window. Two proven statements are imported into a protected library and a
// backup is made; one statement is trashed and deleted for good, with its
// rows; the backup is prepared and applied; after a restart and an unlock the
// statement and every one of its rows are back, and a CSV export holds every
// ledger row. Then a folder of the backup is turned into a file: the restore is
// refused with nothing changed, two restarts find nothing waiting, and once the
// file is moved aside the restore goes through and its undo copy takes it back.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, lstatSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { call, folders, invoke, libraryWithPdfs, startSession } from "./session.mjs";

const passphrase = "quarry velvet lantern mosaic harbour";

// The cells of a CSV text written as the export writes it (CR LF, quotes
// doubled inside quoted cells).
function parseCsv(text) {
  const rows = [];
  let row = [];
  let cell = "";
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        cell += '"';
        i++;
      } else if (c === '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c === '"') {
      quoted = true;
    } else if (c === ",") {
      row.push(cell);
      cell = "";
    } else if (c === "\r" && text[i + 1] === "\n") {
      row.push(cell);
      rows.push(row);
      row = [];
      cell = "";
      i++;
    } else {
      cell += c;
    }
  }
  return rows;
}

// A text cell as the export wrote it, without the apostrophe that keeps a
// spreadsheet from reading it as a formula.
const plainCell = (cell) => (/^'[=+\-@]/.test(cell) ? cell.slice(1) : cell);

const money = (cents) => `${Math.trunc(cents / 100)}.${String(Math.abs(cents) % 100).padStart(2, "0")}`;

const rowKey = (date, description, amount) => `${date}|${description}|${amount}`;

describe("restoring a backup", () => {
  let f;
  let session;
  let backups;
  let names;
  let ledgerBefore;

  before(async () => {
    f = folders();
    backups = join(f.root, "backups");
    mkdirSync(backups, { recursive: true });
    session = await startSession(f.env);
    const { driver } = session;
    names = (await libraryWithPdfs(driver, f.root, ["march.pdf", "april.pdf"])).names;
    for (const relative of names) {
      const filed = await call(driver, "documents_read", { relative });
      assert.equal(filed.verified, true, `${relative}: ${JSON.stringify(filed)}`);
    }
    await call(driver, "vault_protect", { passphrase });
    ledgerBefore = await call(driver, "ledger_list");
    assert.ok(ledgerBefore.length > 0, "the statements have rows");
  });

  after(async () => {
    await session?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true });
  });

  it("brings back a statement deleted after the backup, with its rows", async () => {
    let { driver } = session;
    const dest = join(backups, "before.quilbackup");
    await call(driver, "backup_make", { destination: dest, secret: passphrase, recovery: false });

    const gone = names[0];
    const trashId = await call(driver, "library_trash", { relative: gone });
    await call(driver, "library_trash_delete", { trashId, keepFigures: false });
    const after = await call(driver, "ledger_list");
    assert.ok(after.length < ledgerBefore.length, "deleting the statement took its rows");
    assert.ok(!(await call(driver, "documents_list")).some((d) => d.path === gone));

    const prepared = await call(driver, "backup_restore_prepare", { source: dest, secret: passphrase, recovery: false });
    assert.deepEqual(Object.keys(prepared).sort(), ["adopt", "database_only", "made_at", "to_trash", "undo"]);
    assert.equal(prepared.adopt, false);
    assert.equal(prepared.undo, false);
    const applied = await call(driver, "backup_restore_apply");
    assert.deepEqual(applied, { made_at: prepared.made_at, undo: false, adopted: false, trashed: 0 });
    assert.equal(typeof (await call(driver, "backup_undo_copy")), "string");
    const again = await invoke(driver, "backup_restore_apply");
    assert.deepEqual(again, { ok: false, error: "Nothing is waiting to be restored. Choose the backup again." });

    // A restart: the undo copy is gone with the run that made it, and the
    // restored records open with the same passphrase.
    await session.stop();
    session = await startSession(f.env);
    driver = session.driver;
    assert.equal(existsSync(join(f.appData, "before-restore.quilbackup")), false);
    assert.equal(existsSync(join(f.appData, "restore.json")), false);
    await call(driver, "vault_unlock", { passphrase });
    assert.ok((await call(driver, "documents_list")).some((d) => d.path === gone));
    const restored = await call(driver, "ledger_list");
    assert.deepEqual(
      restored.map((r) => r.id).sort(),
      ledgerBefore.map((r) => r.id).sort(),
      "every row of both statements is back",
    );
    const log = await call(driver, "activity_recent", { limit: null });
    assert.ok(JSON.stringify(log).includes("records went back to a backup from"), JSON.stringify(log).slice(0, 400));
  });

  it("refuses a folder that became a file, leaves nothing waiting, and undoes a restore", async () => {
    let { driver } = session;
    const library = join(f.root, "library");
    mkdirSync(join(library, "letters"));
    writeFileSync(join(library, "letters", "bank.txt"), "from the backup");
    const dest = join(backups, "letters.quilbackup");
    await call(driver, "backup_make", { destination: dest, secret: passphrase, recovery: false });
    // Today the folder is a file of the same name.
    rmSync(join(library, "letters"), { recursive: true });
    writeFileSync(join(library, "letters"), "today's file");
    const documentsBefore = (await call(driver, "documents_list")).map((d) => d.path).sort();

    const refused = await invoke(driver, "backup_restore_prepare", { source: dest, secret: passphrase, recovery: false });
    assert.deepEqual(refused.ok, false);
    assert.equal(
      refused.error,
      'The backup has a folder "letters" where your library now has a file, so nothing was restored. ' +
        "Move or rename it, then restore again.",
    );

    const asItWas = async () => {
      assert.ok(lstatSync(join(library, "letters")).isFile());
      assert.equal(readFileSync(join(library, "letters"), "utf8"), "today's file");
      for (const waiting of ["restore.json", "restore.json.part", "restoring"]) {
        assert.equal(existsSync(join(f.appData, waiting)), false, `${waiting} waits`);
      }
      assert.equal(existsSync(join(library, ".restoring")), false);
      assert.deepEqual((await call(driver, "documents_list")).map((d) => d.path).sort(), documentsBefore);
    };
    await asItWas();
    for (let restart = 0; restart < 2; restart++) {
      await session.stop();
      session = await startSession(f.env);
      driver = session.driver;
      await call(driver, "vault_unlock", { passphrase });
      await asItWas();
    }

    // Moved aside, as the sentence asks: the restore goes through, and its
    // undo copy brings today's library back.
    renameSync(join(library, "letters"), join(library, "letters-today"));
    const prepared = await call(driver, "backup_restore_prepare", { source: dest, secret: passphrase, recovery: false });
    assert.equal(prepared.undo, false);
    await call(driver, "backup_restore_apply");
    assert.equal(readFileSync(join(library, "letters", "bank.txt"), "utf8"), "from the backup");
    assert.equal(existsSync(join(library, "letters-today")), false);
    const undoCopy = await call(driver, "backup_undo_copy");
    assert.equal(typeof undoCopy, "string");
    const undo = await call(driver, "backup_restore_prepare", { source: undoCopy, secret: passphrase, recovery: false });
    assert.equal(undo.undo, true);
    const undone = await call(driver, "backup_restore_apply");
    assert.equal(undone.undo, true);
    assert.equal(readFileSync(join(library, "letters-today"), "utf8"), "today's file");
    assert.equal(existsSync(join(library, "letters")), false);
    assert.equal(await call(driver, "backup_undo_copy"), null);

    await session.stop();
    session = await startSession(f.env);
    driver = session.driver;
    assert.equal(existsSync(join(f.appData, "restore.json")), false);
    await call(driver, "vault_unlock", { passphrase });
    assert.deepEqual((await call(driver, "documents_list")).map((d) => d.path).sort(), documentsBefore);
  });

  it("exports every ledger row to transactions.csv", async () => {
    const { driver } = session;
    const out = join(f.root, "export");
    mkdirSync(out);
    const files = await call(driver, "export_data", {
      folder: out,
      choices: { transactions: true, statements: false, activity: false, disclosures: false },
    });
    assert.equal(files[0].name, "transactions.csv");
    const [header, ...rows] = parseCsv(readFileSync(join(out, "transactions.csv"), "utf8"));
    assert.deepEqual(header.slice(0, 4), ["date", "description", "direction", "amount"]);
    const exported = new Set(rows.map((r) => rowKey(r[0], plainCell(r[1]), r[3])));
    const ledger = await call(driver, "ledger_list");
    assert.equal(rows.length, ledger.length);
    for (const r of ledger) {
      const key = rowKey(r.occurred_on ?? "", r.description ?? "", money(r.amount));
      assert.ok(exported.has(key), `${key} is in transactions.csv`);
    }
  });
});
