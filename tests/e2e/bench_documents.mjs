// Window benchmark of the documents screen with 2,000 bank statements: the
// time from a click on "Documents" in the rail (from the home view) to the
// first frame drawn with every row in place, and from a keystroke in the
// screen's search field to the first frame drawn with the matching rows; each
// the median of 10, measured inside the page. The statements are copies of the
// tests' march.pdf made distinct by a trailing comment, added to the library
// and filed as bank statements by the core without being read, so every row is
// drawn through the same path whatever its figures.
//
// They are added before the application's page opens: a first run of the
// window starts on a bare page of ours that only calls the core through the
// window's command channel, so no screen re-reads the library on each of the
// 4,000 changes and the set-up stays linear in the statements. The measured
// run is a second start of the application on the same library and database.
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { folders, libraryWithPdfs, startSession, waitFor } from "./session.mjs";

const statements = Number(process.env.BENCH_STATEMENTS ?? 2000);
const rounds = Number(process.env.BENCH_ROUNDS ?? 10);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// The set-up page: the command layer of the application's page, without the page.
const SETUP_PAGE = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Set-up</title><script>
  window.quillomere = {
    async invoke(cmd, args) {
      const reply = await window.webkit.messageHandlers.quill.postMessage({ cmd, args });
      const envelope = typeof reply === "string" ? JSON.parse(reply) : reply;
      if (!envelope.ok) throw envelope.error;
      return envelope.value;
    },
  };
</script></head><body><h1>Adding statements</h1></body></html>`;

/** Adds `statements` copies of march.pdf to a new library and files them as bank statements. */
async function addStatements(f) {
  const page = join(f.root, "setup.html");
  writeFileSync(page, SETUP_PAGE);
  const setup = await startSession({ ...f.env, QUILLOMERE_START_URI: `file://${page}` });
  try {
    const { driver } = setup;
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
    const started = Date.now();
    const filed = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       (async () => {
         for (const source of arguments[0]) {
           const outcome = await window.quillomere.invoke("library_import_file", { source, onConflict: "keep_both", allowDuplicate: true });
           await window.quillomere.invoke("documents_set_type", { relative: outcome.name, docType: "bank_statement" });
         }
         // A count, not the list: the set-up page is of another origin than the window's, and could
         // not fetch a reply large enough to be left for fetching.
         return (await window.quillomere.invoke("export_counts")).statements;
       })().then(done, (e) => done("failed: " + String(e)));`,
      sources,
    );
    if (filed !== statements) throw new Error(`filed ${filed} of ${statements} statements`);
    console.log(`documents screen: ${statements} statements added and filed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  } finally {
    await setup.stop();
  }
  // The application runs once per user: the next start waits for this one to be gone.
  const socket = join(f.env.XDG_RUNTIME_DIR, "com.quillomere.desktop", "instance.sock");
  await waitFor(() => !existsSync(socket), "the set-up run to end");
}

// In the page: whether the list is drawn for `count` rows in name order from
// `firstName`. A long list has only the rows in view in the page and stands
// for the others with empty blocks of their height, so it is drawn when the
// rows in the page start with the first name, reach past the bottom of the
// view (or are all there), and together with the blocks stand for `count` rows.
const DRAWN = `(count, firstName) => {
  const list = document.querySelector(".rows--documents");
  const rows = list ? [...list.querySelectorAll(":scope > .row")] : [];
  if (rows.length === 0 || rows[0].querySelector(".row__title")?.textContent !== firstName) return false;
  const height = rows[0].getBoundingClientRect().height;
  const gaps = [...list.querySelectorAll(":scope > .rows__gap")].reduce((sum, g) => sum + g.getBoundingClientRect().height, 0);
  if (rows.length + Math.round(gaps / height) !== count) return false;
  const body = list.closest(".main__body");
  return rows.length === count || rows[rows.length - 1].getBoundingClientRect().bottom >= body.getBoundingClientRect().bottom;
}`;

const f = folders();
let session = null;
try {
  await addStatements(f);
  session = await startSession(f.env);
  const { driver } = session;
  await driver.manage().window().setRect({ width: 1280, height: 800 });
  await waitFor(() => driver.executeScript("return !!document.querySelector('.rail')"), "the shell", 60000);

  // Open the Bank statements folder once, so the documents view returns to it.
  await driver.executeScript(`[...document.querySelectorAll(".nav-item")].find((b) => b.textContent === "Documents").click()`);
  await waitFor(() => driver.executeScript(`return !!document.querySelector(".main__body .rows .row")`), "the folders");
  await driver.executeScript(
    `[...document.querySelectorAll(".row__title")].find((t) => t.textContent === "Bank statements").closest(".row").click()`,
  );
  const names = Array.from({ length: statements }, (_, i) => `statement-${String(i + 1).padStart(4, "0")}.pdf`);
  await waitFor(
    () => driver.executeScript(`return (${DRAWN})(arguments[0], arguments[1])`, statements, names[0]),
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
        `const [count, firstName, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
         const drawn = ${DRAWN};
         const start = performance.now();
         [...document.querySelectorAll(".nav-item")].find((b) => b.textContent === "Documents").click();
         const check = () => {
           if (drawn(count, firstName)) requestAnimationFrame(() => done(performance.now() - start));
           else if (performance.now() - start > 60000) done("not drawn after a minute: " + document.querySelector("h1")?.textContent);
           else requestAnimationFrame(check);
         };
         check();`,
        statements,
        names[0],
      ),
    );
    // One digit (1 to 9: every name holds a 0) typed into the empty search field; the rows whose path holds it are drawn.
    const digit = String((round % 9) + 1);
    const matching = names.filter((n) => n.includes(digit));
    await driver.executeScript(
      `const [count, firstName] = arguments;
       const drawn = ${DRAWN};
       window.__drawn = null;
       document.querySelector(".documents__search input").addEventListener("keydown", () => {
         const start = performance.now();
         const check = () => {
           if (drawn(count, firstName)) requestAnimationFrame(() => (window.__drawn = performance.now() - start));
           else if (performance.now() - start > 60000) window.__drawn = "the search not redrawn after a minute";
           else requestAnimationFrame(check);
         };
         check();
       }, { once: true, capture: true });`,
      matching.length,
      matching[0],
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
  await session?.stop();
  rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
}
