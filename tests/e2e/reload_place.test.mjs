// End to end: the page's process ended from outside, as a crash ends it, while
// the person was somewhere other than Home. The window loads the page again,
// and it opens where the person was: the ledger with the filter they typed,
// then a statement's page with its way back to the ledger. An ordinary load of
// the page still opens on Home. The program is started by the test and the
// driver attaches to it, since a WebDriver session ends with the page it drove.
// Each reloaded screen is shot in both themes at both sizes and checked with
// axe-core.
import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { after, describe, it } from "node:test";
import { screens, shootScreen } from "./page_checks.mjs";
import { call, folders, makePdfs, readThroughQueue, startProgram, waitFor } from "./session.mjs";

// Ends the page's process and waits until the window has said so, `count` ends in all.
async function endPage(program, count) {
  await waitFor(() => program.pageConnected(), "the page's process to be connected");
  process.kill(program.webProcesses()[0].pid, "SIGKILL");
  await waitFor(() => program.pageEnds().length >= count, "the window to notice that its page ended");
}

const where = (driver) =>
  driver.executeScript(`
    const search = document.querySelector("input[aria-label='Search descriptions']");
    return {
      reloaded: !!document.querySelector("[data-reloaded]"),
      heading: document.querySelector(".main h1")?.textContent ?? null,
      lit: document.querySelector(".nav-item[aria-current='page']")?.textContent ?? null,
      search: search ? search.value : null,
      lines: [...document.querySelectorAll(".book__table tbody tr[data-index] .book__what")].map((c) => c.textContent),
      back: [...document.querySelectorAll("button")].map((b) => b.textContent).find((t) => t.startsWith("Back")) ?? null,
    };`);

describe("a page loaded again after its process ended", () => {
  let program = null;
  let f = null;
  after(async () => {
    await program?.stop();
    if (f) rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  });

  it("opens on the ledger with its filter, then on the statement's page, where the person was", async () => {
    mkdirSync(screens, { recursive: true });
    f = folders();
    const pdfs = join(f.root, "pdfs");
    makePdfs(pdfs);
    program = await startProgram(f.env);
    let driver = await program.attach();
    await call(driver, "library_choose_root", { path: join(f.root, "library") });
    const names = ["march.pdf", "april.pdf"];
    for (const name of names)
      await call(driver, "library_import_file", { source: join(pdfs, name), onConflict: null, allowDuplicate: false });
    await readThroughQueue(driver, names);
    // An ordinary load opens on Home.
    await driver.navigate().refresh();
    await waitFor(async () => (await where(driver)).heading === "Quillomere", "Home after an ordinary load");

    await driver.executeScript(`window.quillomereTest.show("ledger")`);
    const search = await waitFor(
      async () => (await driver.findElements({ css: "input[aria-label='Search descriptions']" }))[0] ?? null,
      "the ledger's search",
    );
    await search.sendKeys("Coffee");
    await waitFor(async () => {
      const w = await where(driver);
      return w.lines.length > 0 && w.lines.every((l) => l.startsWith("Coffee"));
    }, "the ledger narrowed to the coffee lines");
    const before = await where(driver);

    await endPage(program, 1);
    driver = await program.attach();
    const ledger = await waitFor(async () => {
      const w = await where(driver);
      return w.reloaded && w.lines.length > 0 && w;
    }, "the reloaded ledger");
    assert.equal(ledger.heading, "Ledger");
    assert.equal(ledger.search, "Coffee");
    assert.deepEqual(ledger.lines, before.lines);
    await shootScreen(driver, "reloaded-ledger");

    await driver.executeScript(`window.quillomereTest.open("march.pdf", "ledger")`);
    await waitFor(async () => (await where(driver)).back === "Back to ledger", "the statement's page");
    await endPage(program, 2);
    driver = await program.attach();
    const page = await waitFor(async () => {
      const w = await where(driver);
      return w.reloaded && w.back !== null && w;
    }, "the reloaded statement's page");
    assert.equal(page.back, "Back to ledger");
    assert.equal(page.heading, "march.pdf");
    await shootScreen(driver, "reloaded-document");

    // Its way back leads to the ledger as it was.
    await driver.executeScript(`[...document.querySelectorAll("button")].find((b) => b.textContent === "Back to ledger").click()`);
    const again = await waitFor(async () => {
      const w = await where(driver);
      return w.heading === "Ledger" && w.lines.length > 0 && w;
    }, "the ledger again");
    assert.equal(again.search, "Coffee");
    assert.equal(program.running(), true);
  });
});
