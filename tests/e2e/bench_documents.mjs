// Window benchmark of the documents screen with 2,000 bank statements: the
// time from a click on "Documents" in the rail (from the home view) to the
// first frame drawn with every row in place, and from a keystroke in the
// screen's search field to the first frame drawn with the matching rows; each
// the median of 10, measured inside the page. The statements are copies of the
// tests' march.pdf made distinct by a trailing comment, added to the library
// and filed as bank statements without being read, so every row is drawn
// through the same path whatever its figures.
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { folders, libraryWithPdfs, startSession, waitFor } from "./session.mjs";

const statements = Number(process.env.BENCH_STATEMENTS ?? 2000);
const rounds = Number(process.env.BENCH_ROUNDS ?? 10);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const f = folders();
const session = await startSession(f.env);
const { driver } = session;
try {
  await driver.manage().window().setRect({ width: 1280, height: 800 });
  // Adding the statements is one long script.
  await driver.manage().setTimeouts({ script: 600000 });
  await libraryWithPdfs(driver, f.root, []);
  const march = readFileSync(join(f.root, "pdfs", "march.pdf"));
  const batch = join(f.root, "batch");
  mkdirSync(batch);
  const sources = [];
  for (let i = 1; i <= statements; i++) {
    const path = join(batch, `statement-${String(i).padStart(4, "0")}.pdf`);
    writeFileSync(path, Buffer.concat([march, Buffer.from(`\n% copy ${i}\n`)]));
    sources.push(path);
  }
  // Added and filed from inside the page: one WebDriver round trip for all of them.
  const filed = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     (async () => {
       for (const source of arguments[0]) {
         const outcome = await window.quillomere.invoke("library_import_file", { source, onConflict: "keep_both", allowDuplicate: true });
         await window.quillomere.invoke("documents_set_type", { relative: outcome.name, docType: "bank_statement" });
       }
       return (await window.quillomere.invoke("documents_list")).length;
     })().then(done, (e) => done("failed: " + String(e)));`,
    sources,
  );
  if (filed !== statements) throw new Error(`filed ${filed} of ${statements} statements`);
  await driver.navigate().refresh();
  await waitFor(() => driver.executeScript("return !!document.querySelector('.rail')"), "the shell");

  // Open the Bank statements folder once, so the documents view returns to it.
  await driver.executeScript(`[...document.querySelectorAll(".nav-item")].find((b) => b.textContent === "Documents").click()`);
  await waitFor(() => driver.executeScript(`return !!document.querySelector(".main__body .rows .row")`), "the folders");
  await driver.executeScript(
    `[...document.querySelectorAll(".row__title")].find((t) => t.textContent === "Bank statements").closest(".row").click()`,
  );
  await waitFor(
    async () => (await driver.executeScript(`return document.querySelectorAll(".rows--documents .row").length`)) === statements,
    "every statement listed",
    120000,
  );

  const navigation = [];
  const keystroke = [];
  for (let round = 0; round < rounds; round++) {
    await driver.executeScript(`[...document.querySelectorAll(".nav-item")].find((b) => b.textContent === "Home").click()`);
    await waitFor(() => driver.executeScript(`return !document.querySelector(".rows--documents")`), "the home view");
    navigation.push(
      await driver.executeAsyncScript(
        `const [count, done] = [arguments[0], arguments[arguments.length - 1]];
         const start = performance.now();
         [...document.querySelectorAll(".nav-item")].find((b) => b.textContent === "Documents").click();
         const check = () => {
           const shown = document.querySelectorAll(".rows--documents .row").length;
           if (shown === count) requestAnimationFrame(() => done(performance.now() - start));
           else if (performance.now() - start > 60000) done("still " + shown + " rows of " + count + ": " + document.querySelector("h1")?.textContent);
           else requestAnimationFrame(check);
         };
         check();`,
        statements,
      ),
    );
    // One digit (1 to 9: every name holds a 0) typed into the empty search field; the rows whose path holds it are drawn.
    const digit = String((round % 9) + 1);
    const expected = Array.from({ length: statements }, (_, i) => `statement-${String(i + 1).padStart(4, "0")}.pdf`).filter((n) =>
      n.includes(digit),
    ).length;
    await driver.executeScript(
      `const count = arguments[0];
       window.__drawn = null;
       document.querySelector(".documents__search input").addEventListener("keydown", () => {
         const start = performance.now();
         const check = () => {
           const shown = document.querySelectorAll(".rows--documents .row").length;
           if (shown === count) requestAnimationFrame(() => (window.__drawn = performance.now() - start));
           else if (performance.now() - start > 60000) window.__drawn = "still " + shown + " rows of " + count;
           else requestAnimationFrame(check);
         };
         check();
       }, { once: true, capture: true });`,
      expected,
    );
    const input = await driver.findElement({ css: ".documents__search input" });
    await input.sendKeys(digit);
    keystroke.push(await waitFor(() => driver.executeScript("return window.__drawn"), "the search redrawn", 90000));
    // Leaving through the rail empties the search, so the next round starts from the full list.
  }
  const failed = [...navigation, ...keystroke].find((t) => typeof t !== "number");
  if (failed) throw new Error(failed);
  console.log(
    `documents screen, ${statements} statements: navigation to drawn median ${Math.round(median(navigation))} ms ` +
      `(${navigation.map(Math.round).join(", ")}); keystroke in its search to redrawn median ${Math.round(median(keystroke))} ms ` +
      `(${keystroke.map(Math.round).join(", ")}) over ${rounds} rounds`,
  );
} finally {
  await session.stop();
  rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
}
