// What the ledger window tests share: a window at 1280×800 on a library of
// the tests' statement PDFs, each read at once and proven, so that a test
// sees why one was not.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { screens } from "./page_checks.mjs";
import { call, folders, libraryWithPdfs, startSession } from "./session.mjs";

// Answers {f, session, rows, names}: the PDFs' printed rows and the names the files were imported under.
export async function provenStatementsSession(files) {
  const f = folders();
  mkdirSync(screens, { recursive: true });
  const session = await startSession(f.env);
  const { driver } = session;
  await driver.manage().window().setRect({ width: 1280, height: 800 });
  const { rows, names } = await libraryWithPdfs(driver, f.root, files);
  for (const relative of names) {
    const filed = await call(driver, "documents_read", { relative });
    assert.equal(filed.doc_type, "bank_statement", `${relative}: ${JSON.stringify(filed)}`);
    assert.equal(filed.verified, true, `${relative}: ${JSON.stringify(filed)}`);
  }
  return { f, session, rows, names };
}
