// Ledger benchmark, run under Xvfb like the end-to-end test, on a real
// library of 100,000 transactions (400 statements of 250 rows over four
// accounts) written into the application's database by the sqlcipher shell
// before the measured start. Through the real window and its command channel:
// - ledger_list called from the page, from the call to the rows in hand,
//   beside the shell's run of the list as one query (one sort) on the same
//   file (a whole process, its start included), in turns under the same
//   load, the turns alternating which side goes first; each pair's ratio,
//   and the median and range of both sides and of the ratios;
// - from a click on the rail's Ledger to the sheet drawn, from a filter
//   change to the sheet redrawn, and the longest frame while scrolling the
//   sheet from top to bottom (requestAnimationFrame timings), each the median
//   and range of the runs;
// - the most memory the window's process and the web process held (VmHWM),
//   once the first screen is drawn, after the lists and at the end.
// BENCH_LEDGER_RUNS sets the runs of each (default 9), BENCH_LEDGER_ROWS the
// transactions (default 100,000):
//
//   BENCH=1 tests/e2e/run.sh build-bench/quillomere   (it runs after the window's other measures)
import { spawnSync } from "node:child_process";
import { closeSync, existsSync, mkdirSync, openSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { call, folders, startSession, waitFor } from "./session.mjs";

const ROWS = Number(process.env.BENCH_LEDGER_ROWS ?? 100000);
const RUNS = Number(process.env.BENCH_LEDGER_RUNS ?? 9);
const PER_STATEMENT = 250;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** The median of `values` and their range, as text, with `digits` decimals. */
function spread(values, digits = 0) {
  return `median ${median(values).toFixed(digits)} (${Math.min(...values).toFixed(digits)} to ${Math.max(...values).toFixed(digits)})`;
}

// The list as one query, read from the core's header, where its tests hold the list to it.
function ledgerQuery() {
  const header = readFileSync(new URL("../../src/ledger/ledger_list.h", import.meta.url), "utf8");
  const from = header.indexOf("kLedgerQuery =");
  const body = header.slice(from, header.indexOf(";", from));
  return [...body.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]).join("");
}

// The ledger's rows: accounts, statements and their transactions, in one transaction.
function fillSql(rows) {
  const statements = Math.ceil(rows / PER_STATEMENT);
  const words = ["Coffee Shop", "Grocer Fresh Market", "Electric Company", "Salary", "Book Store", "Rail Ticket", "Pharmacy", "Rent"];
  const description = `CASE i % 8 ${words.map((w, n) => `WHEN ${n} THEN '${w}'`).join(" ")} END || ' ' || (i % 97)`;
  const date = (k) => `printf('%04d-%02d', 2000 + (${k}) / 12, (${k}) % 12 + 1)`;
  return `BEGIN;
INSERT INTO accounts (id, label, currency, created_at, updated_at) VALUES
  ('a0', 'Account 0', 'EUR', 'x', 'x'), ('a1', 'Account 1', 'EUR', 'x', 'x'),
  ('a2', 'Account 2', 'EUR', 'x', 'x'), ('a3', 'Account 3', 'USD', 'x', 'x');
WITH RECURSIVE s(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM s WHERE k < ${statements - 1})
INSERT INTO documents (id, path, doc_type, doc_date, verified, account_id, created_at, updated_at)
  SELECT 'd' || k, 'statements/' || ${date("k")} || '-' || k || '.pdf', 'bank_statement', ${date("k")} || '-28',
         k % 10 != 3, 'a' || (k % 4), 'x', 'x' FROM s;
WITH RECURSIVE r(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM r WHERE i < ${rows - 1})
INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, occurred_on, description,
                          created_at, updated_at)
  SELECT 't' || i, 'd' || (i / ${PER_STATEMENT}), i % ${PER_STATEMENT}, (i * 7919) % 500000 + 1,
         CASE WHEN i % 7 = 0 THEN 'in' ELSE 'out' END, 1000000 + i,
         ${date(`i / ${PER_STATEMENT}`)} || printf('-%02d', i % 28 + 1), ${description}, 'x', 'x' FROM r;
COMMIT;
`;
}

function shell(database, sql, out = "pipe") {
  const run = spawnSync("sqlcipher", ["-batch", database], { input: sql, stdio: ["pipe", out, "pipe"], encoding: "utf8", maxBuffer: 1 << 20 });
  if (run.status !== 0 || run.stderr) throw new Error(`sqlcipher: ${run.stderr || `exit ${run.status}`}`);
  return run.stdout;
}

// The shell's run of the query with its rows written to /dev/null: the wall time, start included.
function shellList(database, query) {
  const sink = openSync("/dev/null", "w");
  try {
    const start = process.hrtime.bigint();
    shell(database, query + ";\n", sink);
    return Number(process.hrtime.bigint() - start) / 1e6;
  } finally {
    closeSync(sink);
  }
}

// In the page: ledger_list through the command layer, from the call to the rows in hand.
const LIST = `
  const done = arguments[arguments.length - 1];
  const start = performance.now();
  window.quillomere.invoke("ledger_list").then(
    (rows) => done({ ms: performance.now() - start, rows: rows.length }),
    (error) => done({ error: String(error) }));
`;

function peaks(session) {
  const mb = (kb) => (kb / 1024).toFixed(0);
  const all = session.processes();
  const window = all.filter((p) => p.name === "quillomere");
  const web = all.filter((p) => p.name.startsWith("WebKitWebProces"));
  return {
    window: Math.max(0, ...window.map((p) => p.peakKb)),
    web: Math.max(0, ...web.map((p) => p.peakKb)),
    text: `window process ${mb(Math.max(0, ...window.map((p) => p.peakKb)))} MB, web process ${mb(Math.max(0, ...web.map((p) => p.peakKb)))} MB`,
  };
}

const frames = "requestAnimationFrame(() => requestAnimationFrame(() => resolve()))";

// From the click on the rail's Ledger to the first frame after the sheet's lines are in the page.
const NAVIGATE = `
  const done = arguments[arguments.length - 1];
  const start = performance.now();
  [...document.querySelectorAll(".nav-item")].find((b) => b.textContent.includes("Ledger")).click();
  const check = () => {
    if (document.querySelector(".book__table tbody tr:not(.book__spacer)")) {
      new Promise((resolve) => ${frames}).then(() => done(performance.now() - start));
    } else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
`;

// From a change of the Direction select to the first frame after the sheet shows the new count.
const FILTER = `
  const [value, done] = arguments;
  const select = document.querySelector('select[aria-label="Direction"]');
  const count = () => document.querySelector(".selection__count").textContent;
  const before = count();
  const start = performance.now();
  const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
  setter.call(select, value);
  select.dispatchEvent(new Event("change", { bubbles: true }));
  const script = performance.now() - start;
  const check = () => {
    if (count() !== before) new Promise((resolve) => ${frames}).then(() => { window.__filterScript = (window.__filterScript || []).concat([script]); done(performance.now() - start); });
    else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
`;

// Scrolls the sheet from top to bottom a step per frame; answers the longest frame.
const SCROLL = `
  const done = arguments[arguments.length - 1];
  const book = document.querySelector(".book");
  book.scrollTop = 0;
  // A screenful or a three-hundredth of the sheet per frame, whichever is more: every frame draws fresh lines.
  const step = Math.max(Math.ceil(book.clientHeight * 0.9), Math.ceil(book.scrollHeight / 300));
  let last = null;
  let longest = 0;
  let count = 0;
  let reached = -1;
  const frame = (now) => {
    if (last !== null) longest = Math.max(longest, now - last);
    last = now;
    // The bottom, or a position the sheet will not move past, ends the run.
    if (book.scrollTop + book.clientHeight >= book.scrollHeight - 1 || (count > 0 && book.scrollTop === reached)) {
      done({ longest, frames: count, height: book.scrollHeight, top: book.scrollTop, view: book.clientHeight });
      return;
    }
    reached = book.scrollTop;
    book.scrollTop += step;
    count++;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
`;

const f = folders();
let session = null;
try {
  // A first start makes the library and the database; the rows are written while the program is not running.
  session = await startSession(f.env);
  const library = join(f.root, "library");
  mkdirSync(library);
  await call(session.driver, "library_choose_root", { path: library });
  // Scripted scrolling is no activity of a person, and five runs take minutes: auto-lock would end them.
  await call(session.driver, "idle_set", { minutes: 0 });
  await session.stop();
  session = null;
  const socket = join(f.env.XDG_RUNTIME_DIR, "com.quillomere.desktop", "instance.sock");
  await waitFor(() => !existsSync(socket), "the first run to end");
  const database = join(f.appData, "quillomere.db");
  const query = ledgerQuery();
  shell(database, fillSql(ROWS));
  const counted = Number(shell(database, `SELECT COUNT(*) FROM (${query});`).trim());
  if (counted !== ROWS) throw new Error(`the shell lists ${counted} rows`);
  // The statements the records name are in the library, or the start asks where the library went.
  for (const path of shell(database, "SELECT path FROM documents;").split("\n").filter(Boolean)) {
    mkdirSync(dirname(join(library, path)), { recursive: true });
    writeFileSync(join(library, path), `%PDF-1.4\n% ${path}\n`);
  }

  session = await startSession(f.env);
  const { driver } = session;
  await driver.manage().window().setRect({ width: 1280, height: 800 });
  await waitFor(() => driver.executeScript(`return !!document.querySelector(".nav-item")`), "the shell", 60000);
  await driver.manage().setTimeouts({ script: 600000 });

  // What the start and the first screen took, before any list.
  const beforeLists = peaks(session);
  // The list beside the shell, in turns, each side first in every other turn.
  const listed = [];
  const shelled = [];
  const list = async () => {
    const answer = await driver.executeAsyncScript(LIST);
    if (answer.error || answer.rows !== ROWS) throw new Error(`ledger_list answered ${JSON.stringify(answer)}`);
    listed.push(answer.ms);
  };
  for (let run = 0; run < RUNS; run++) {
    if (run % 2 === 0) {
      shelled.push(shellList(database, query));
      await list();
    } else {
      await list();
      shelled.push(shellList(database, query));
    }
  }
  const afterLists = peaks(session);

  const navigations = [];
  const filters = [];
  const scrolls = [];
  for (let run = 0; run < RUNS; run++) {
    await driver.executeScript(`[...document.querySelectorAll(".nav-item")].find((b) => b.textContent.includes("Home")).click()`);
    await waitFor(() => driver.executeScript(`return !document.querySelector(".book")`), "the ledger to close");
    navigations.push(await driver.executeAsyncScript(NAVIGATE));
    const shown = await waitFor(
      () => driver.executeScript(`return document.querySelector(".selection__count")?.textContent`),
      "the count of transactions",
    );
    if (shown !== `${ROWS.toLocaleString("en")} transactions` && shown !== `${ROWS} transactions`)
      throw new Error(`the sheet shows ${shown}`);
    filters.push(await driver.executeAsyncScript(FILTER, "in"));
    filters.push(await driver.executeAsyncScript(FILTER, "all"));
    scrolls.push(await driver.executeAsyncScript(SCROLL));
  }
  const atEnd = peaks(session);
  const longest = scrolls.map((s) => s.longest);
  const scripted = await driver.executeScript("return window.__filterScript");
  const ratios = listed.map((v, i) => v / shelled[i]);
  console.log(`ledger of ${ROWS} transactions through the window's channel, ${RUNS} runs, the list's turns alternating which side goes first:`);
  console.log(
    `  ledger_list in the page: ${spread(listed)} ms (runs: ${listed.map((v) => v.toFixed(0)).join(", ")}); ` +
      `the sqlcipher shell's query on the same file, a whole process: ${spread(shelled)} ms (runs: ${shelled.map((v) => v.toFixed(0)).join(", ")}); ` +
      `ratio ${spread(ratios, 2)} (runs: ${ratios.map((v) => v.toFixed(2)).join(", ")})`,
  );
  console.log(`  peak memory once the first screen was drawn: ${beforeLists.text}`);
  console.log(`  peak memory after the lists: ${afterLists.text}`);
  console.log(`  navigation to drawn: ${spread(navigations, 1)} ms (runs: ${navigations.map((v) => v.toFixed(0)).join(", ")})`);
  console.log(`  filter change redrawn: ${spread(filters, 1)} ms (changes: ${filters.map((v) => v.toFixed(0)).join(", ")})`);
  console.log(`    of which the page's script: ${median(scripted).toFixed(1)} ms (the rest is layout and paint)`);
  console.log(
    `  scroll top to bottom, longest frame: ${spread(longest, 1)} ms (runs: ${longest.map((v) => v.toFixed(0)).join(", ")}; ${scrolls[0].frames} frames, ${scrolls[0].top + scrolls[0].view} of ${scrolls[0].height} px)`,
  );
  console.log(`  peak memory over the whole run: ${atEnd.text}`);
} catch (e) {
  console.log(`the ledger benchmark failed: ${e.name}: ${e.message}`);
  process.exitCode = 1;
} finally {
  await session?.stop();
  rmSync(f.root, { recursive: true, force: true });
}
