// Ledger screen benchmark, run under Xvfb like the end-to-end test: the page's
// own cost of a ledger of 50,000 transactions. The window's reply to
// ledger_list is stood in for inside the page by 50,000 generated rows (the
// tests' PDF builder prints a handful of rows, and the core's query is
// measured by its own benchmarks), so these numbers are the page's: from a
// click on the rail's Ledger to the sheet drawn, from a filter change to the
// sheet redrawn, and the longest frame while scrolling the sheet from top to
// bottom (requestAnimationFrame timings). Each is the median of five runs.
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { call, folders, startSession, waitFor } from "./session.mjs";

const ROWS = Number(process.env.BENCH_LEDGER_ROWS ?? 50000);
const RUNS = Number(process.env.BENCH_LEDGER_RUNS ?? 5);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Installed in the page: ledger_list answers with `count` generated rows.
const STAND_IN = `
  const count = arguments[0];
  const words = ["Coffee Shop", "Grocer Fresh Market", "Electric Company", "Salary", "Book Store", "Rail Ticket", "Pharmacy", "Rent"];
  const rows = [];
  for (let i = 0; i < count; i++) {
    const statement = Math.floor(i / 250);
    const month = String((statement % 12) + 1).padStart(2, "0");
    const year = 2000 + Math.floor(statement / 12);
    const day = String((i % 28) + 1).padStart(2, "0");
    const incoming = i % 7 === 0;
    rows.push({
      id: "t" + i, document_id: "d" + statement, relative: "statements/" + year + "-" + month + ".pdf",
      doc_date: year + "-" + month + "-28", verified: statement % 10 !== 3, review: null,
      account_id: "a" + (statement % 4), account_label: "Account " + (statement % 4), currency: statement % 4 === 3 ? "USD" : "EUR",
      occurred_on: year + "-" + month + "-" + day, description: words[i % words.length] + " " + (i % 97),
      shared_as: i % 5 === 0 ? "Contact " + (i % 13) : null, nickname: i % 15 === 0 ? "Nick " + (i % 13) : null,
      amount: (i * 7919) % 500000 + 1, direction: incoming ? "in" : "out", balance_after: 1000000 + i,
      position: i % 250, category_id: null, category_name: null, rule: null, shared_rule: null, attachments: [],
    });
  }
  const handler = window.webkit.messageHandlers.quill;
  // The handler is a wrapper the engine may drop and make anew when nothing holds it, and the
  // stand-in with it: the page holds it for the rest of the run.
  window.__ledgerStandIn = handler;
  const original = handler.postMessage.bind(handler);
  handler.postMessage = (message) =>
    message && message.cmd === "ledger_list" ? Promise.resolve({ ok: true, value: rows }) : original(message);
`;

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
const session = await startSession(f.env);
const { driver } = session;
try {
  await driver.manage().window().setRect({ width: 1280, height: 800 });
  const library = join(f.root, "library");
  mkdirSync(library);
  await call(driver, "library_choose_root", { path: library });
  // Scripted scrolling is no activity of a person, and five runs take minutes: auto-lock would end them.
  await call(driver, "idle_set", { minutes: 0 });
  await driver.navigate().refresh();
  await waitFor(
    () => driver.executeScript(`return document.readyState === "complete" && !!document.querySelector(".nav-item")`),
    "the shell after the reload",
  );
  await driver.executeScript(STAND_IN, ROWS);
  await driver.manage().setTimeouts({ script: 600000 });

  const navigations = [];
  const filters = [];
  const scrolls = [];
  for (let run = 0; run < RUNS; run++) {
    await driver.executeScript(`[...document.querySelectorAll(".nav-item")].find((b) => b.textContent.includes("Home")).click()`);
    await waitFor(() => driver.executeScript(`return !document.querySelector(".book")`), "the ledger to close");
    navigations.push(await driver.executeAsyncScript(NAVIGATE));
    const shown = await driver.executeScript(`return document.querySelector(".selection__count").textContent`);
    if (shown !== `${ROWS} transactions`) throw new Error(`the sheet shows ${shown}`);
    filters.push(await driver.executeAsyncScript(FILTER, "in"));
    filters.push(await driver.executeAsyncScript(FILTER, "all"));
    scrolls.push(await driver.executeAsyncScript(SCROLL));
  }
  const longest = scrolls.map((s) => s.longest);
  const scripted = await driver.executeScript("return window.__filterScript");
  console.log(`ledger of ${ROWS} transactions, median of ${RUNS} runs:`);
  console.log(`  navigation to drawn: ${median(navigations).toFixed(1)} ms (runs: ${navigations.map((v) => v.toFixed(0)).join(", ")})`);
  console.log(`  filter change redrawn: ${median(filters).toFixed(1)} ms (changes: ${filters.map((v) => v.toFixed(0)).join(", ")})`);
  console.log(`    of which the page's script: ${median(scripted).toFixed(1)} ms (the rest is layout and paint)`);
  console.log(
    `  scroll top to bottom, longest frame: ${median(longest).toFixed(1)} ms (runs: ${longest.map((v) => v.toFixed(0)).join(", ")}; ${scrolls[0].frames} frames, ${scrolls[0].top + scrolls[0].view} of ${scrolls[0].height} px)`,
  );
} catch (e) {
  console.log(`the ledger benchmark failed: ${e.name}: ${e.message}`);
  process.exitCode = 1;
} finally {
  await session.stop();
  rmSync(f.root, { recursive: true, force: true });
}
