// Helpers shared by the end-to-end test and the window benchmark: private
// folders per run, WebKitWebDriver sessions on the real executable, and calls
// through the page's own command layer.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { WebDriver, Capabilities } from "selenium-webdriver";
import * as http from "selenium-webdriver/http/index.js";

export const binary = process.env.QUILLOMERE_BINARY;
assert.ok(binary, "QUILLOMERE_BINARY names the executable under test");

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
    s.on("error", reject);
  });
}

export function folders() {
  const root = mkdtempSync(join(tmpdir(), "quillomere-e2e-"));
  const env = {
    HOME: join(root, "home"),
    XDG_DATA_HOME: join(root, "data"),
    XDG_CONFIG_HOME: join(root, "config"),
    XDG_CACHE_HOME: join(root, "cache"),
    XDG_RUNTIME_DIR: join(root, "run"),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  return { root, env, appData: join(env.XDG_DATA_HOME, "com.quillomere.desktop") };
}

// How long a test waits for the page by default: what a person would wait on
// a slow, loaded computer before deciding the window was stuck. A wait that is
// met returns at once, so only a failing test waits this long.
export const WAIT_MS = 60000;

export async function waitFor(check, what, ms = WAIT_MS) {
  const until = Date.now() + ms;
  for (;;) {
    // An element the page drew again while the check looked at it is simply
    // looked for again on the next round.
    const value = await Promise.resolve().then(check).catch((error) => {
      if (error.name === "StaleElementReferenceError") return null;
      throw error;
    });
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Starts recording, under `name`, every text of the elements matching `selector`
// that matches `pattern` (a RegExp source), as the page draws it: a text shown
// only briefly is caught even when the machine is too slow to poll for it.
export function recordTexts(driver, name, selector, pattern) {
  return driver.executeScript(
    `const [name, selector, pattern] = arguments;
     window.__texts = window.__texts || {};
     const seen = (window.__texts[name] = []);
     const re = new RegExp(pattern);
     const look = () => {
       for (const e of document.querySelectorAll(selector)) {
         const m = re.exec(e.textContent);
         if (m && seen[seen.length - 1] !== m[0]) seen.push(m[0]);
       }
     };
     new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
     look();`,
    name,
    selector,
    pattern,
  );
}

// The texts recorded under `name` so far, in the order they were drawn.
export function recordedTexts(driver, name) {
  return driver.executeScript("return (window.__texts && window.__texts[arguments[0]]) || []", name);
}

// One process as /proc shows it: its parent, its state, and its start time
// (which tells a process from a later one given the same id); null once gone.
function processInfo(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    // The name may hold spaces and parentheses: the fields start after the last ")".
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return { state: fields[0], ppid: Number(fields[1]), start: fields[19] };
  } catch {
    return null;
  }
}

// Every process below `pid` (the program WebKitWebDriver started, and the
// WebKit processes the program started), as {pid, start}.
function descendants(pid) {
  const children = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const info = processInfo(name);
    if (!info) continue;
    if (!children.has(info.ppid)) children.set(info.ppid, []);
    children.get(info.ppid).push({ pid: Number(name), start: info.start });
  }
  const out = [];
  const queue = [pid];
  while (queue.length) {
    for (const child of children.get(queue.shift()) ?? []) {
      out.push(child);
      queue.push(child.pid);
    }
  }
  return out;
}

function running({ pid, start }) {
  const info = processInfo(pid);
  return info !== null && info.start === start && info.state !== "Z";
}

function signal(processes, name) {
  for (const p of processes.filter(running)) {
    try {
      process.kill(p.pid, name);
    } catch {}
  }
}

async function allEnded(processes, ms) {
  const until = Date.now() + ms;
  while (processes.some(running)) {
    if (Date.now() > until) return false;
    await new Promise((r) => setTimeout(r, 50));
  }
  return true;
}

// Ends the driver, the program and the program's own processes, and waits
// until every one of them is gone: only then may their folders be removed,
// since a web process still writing its caches makes the removal fail.
// Asked politely first; whatever has not ended in time is made to.
async function endAll(driverProcess, quit) {
  const seen = new Map();
  const note = () => {
    for (const p of [{ pid: driverProcess.pid, start: processInfo(driverProcess.pid)?.start }, ...descendants(driverProcess.pid)])
      if (p.start !== undefined) seen.set(`${p.pid}:${p.start}`, p);
  };
  note();
  await quit();
  note();
  driverProcess.kill("SIGTERM");
  let all = [...seen.values()];
  if (await allEnded(all, 15000)) return;
  signal(all, "SIGTERM");
  if (await allEnded(all, 5000)) return;
  signal(all, "SIGKILL");
  if (!(await allEnded(all, 5000)))
    throw new Error(`processes ${all.filter(running).map((p) => p.pid).join(", ")} did not end`);
}

// What the window writes to standard error when its page's process ends, and
// the reason it gives.
const PAGE_ENDED = /^the window's page process ended: (.*)$/;
// The most of the program's standard error a session keeps for its checks.
const KEPT_OUTPUT = 1 << 20;

// The driver's calls whose failure may come from a page that has gone: a
// failure is said together with the page's end, when one was reported.
const PAGE_CALLS = ["executeScript", "executeAsyncScript", "findElements", "takeScreenshot", "get"];
// How the driver answers a call to a page whose process has gone.
const LOST_PAGE = /page crash|session deleted|could not parse script result|no such window|browsing context/i;

// Starts WebKitWebDriver and a session on the program with `args`.
//
// The program's standard error (it reaches us through the driver's) is passed
// on and read: an end of the page's process is noted with its reason. A call
// to the page that fails after such an end fails naming it, and stop() fails
// the file with it, even when the window's reload let the tests go on; a test
// that ends the page on purpose says so with allowPageEnds().
export async function startSession(env, args = []) {
  let watched = null;
  let pageEndsAllowed = false;
  const { driver, driverProcess } = await driverSession(env, { binary, args: ["--automation", ...args] }, (started) => {
    watched = watchOutput(started.stderr);
  });
  const { pageEnds } = watched;
  const pageEndText = () => `the window's page process ended (${pageEnds.join("; ")})`;
  for (const name of PAGE_CALLS) {
    const original = driver[name].bind(driver);
    driver[name] = (...callArgs) =>
      original(...callArgs).catch(async (error) => {
        // The program's line about the end may still be on its way after a
        // failure that looks like a lost page: it is given a moment.
        if (!pageEndsAllowed && pageEnds.length === 0 && LOST_PAGE.test(String(error?.message)))
          await endOfOutput(driverProcess, () => pageEnds.length > 0);
        if (pageEnds.length > 0 && !pageEndsAllowed && error instanceof Error)
          error.message = `${pageEndText()}: ${error.message}`;
        throw error;
      });
  }
  return {
    driver,
    // The program and the processes it started, each as {pid, name, peakKb}:
    // its name as the kernel keeps it (15 characters at most) and the most
    // memory it has held so far (VmHWM).
    processes() {
      return descendants(driverProcess.pid).flatMap(({ pid }) => {
        try {
          const status = readFileSync(`/proc/${pid}/status`, "utf8");
          const name = /^Name:\s*(.*)$/m.exec(status)[1];
          const peak = /^VmHWM:\s*(\d+) kB$/m.exec(status);
          return [{ pid, name, peakKb: peak ? Number(peak[1]) : 0 }];
        } catch {
          return [];
        }
      });
    },
    // What the program has written to standard error so far.
    output() {
      return watched.text();
    },
    // The reasons the window gave for each end of its page's process so far.
    pageEnds() {
      return [...pageEnds];
    },
    // This session ends the page's process on purpose: stop() does not fail for it.
    allowPageEnds() {
      pageEndsAllowed = true;
    },
    // Resolves once the driver, the program and its child processes have
    // ended; fails when the page's process ended and that was not allowed.
    async stop() {
      await endAll(driverProcess, async () => {
        try {
          await driver.quit();
        } catch {}
      });
      if (pageEnds.length > 0 && !pageEndsAllowed) throw new Error(`${pageEndText()} during this file`);
    },
  };
}

// Passes the program's standard error on and keeps it (up to KEPT_OUTPUT),
// noting each end of the page's process with its reason.
function watchOutput(stream) {
  let output = "";
  let partial = "";
  const pageEnds = [];
  stream.on("data", (chunk) => {
    process.stderr.write(chunk);
    const text = chunk.toString();
    if (output.length < KEPT_OUTPUT) output += text;
    const lines = (partial + text).split("\n");
    partial = lines.pop();
    for (const line of lines) {
      const ended = PAGE_ENDED.exec(line);
      if (ended) pageEnds.push(ended[1]);
    }
  });
  return { pageEnds, text: () => output };
}

// A WebDriver session on the page once it has loaded, through a driver
// listening on a port of its own; `browser` says how the driver reaches the
// program (webkitgtk:browserOptions). `started` is handed the driver's process
// as soon as it runs; without it the driver's standard error is passed on.
async function driverSession(env, browser, started = null) {
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: { ...process.env, ...env },
    stdio: ["ignore", "ignore", started ? "pipe" : "inherit"],
  });
  started?.(driverProcess);
  const executor = new http.Executor(new http.HttpClient(`http://127.0.0.1:${port}`));
  await waitFor(
    () => fetch(`http://127.0.0.1:${port}/status`).then((r) => r.ok, () => false),
    "WebKitWebDriver to listen",
  );
  const caps = new Capabilities();
  caps.set("webkitgtk:browserOptions", browser);
  const driver = await WebDriver.createSession(executor, caps);
  await waitFor(
    async () => (await driver.executeScript("return document.readyState")) === "complete" &&
      (await driver.executeScript("return !!window.quillomere")),
    "the page to load",
  );
  return { driver, driverProcess };
}

// Starts the program itself, with the inspector a driver attaches to, instead
// of letting the driver start it: the program then outlives a WebDriver
// session, which ends when the page's process does, so a test can attach
// again to the page the window loaded anew. Its standard error is watched as
// startSession's is (pageEnds, output).
export async function startProgram(env, args = []) {
  const address = `127.0.0.1:${await freePort()}`;
  const program = spawn(binary, ["--automation", ...args], {
    env: { ...process.env, ...env, WEBKIT_INSPECTOR_SERVER: address },
    stdio: ["ignore", "ignore", "pipe"],
  });
  const watched = watchOutput(program.stderr);
  const programInfo = { pid: program.pid, start: processInfo(program.pid)?.start };
  // How the program ended, once it has: {code, signal}.
  const exited = new Promise((resolve) => program.on("exit", (code, signal) => resolve({ code, signal })));
  let current = null;
  // The page's processes of the program, by their kernel name ("WebKitWebProces").
  const webProcesses = () =>
    descendants(program.pid).filter(({ pid }) => {
      try {
        return /^Name:\s*WebKitWebProces/m.test(readFileSync(`/proc/${pid}/status`, "utf8"));
      } catch {
        return false;
      }
    });
  const endDriver = async () => {
    if (!current) return;
    const { driver, driverProcess } = current;
    current = null;
    await endAll(driverProcess, async () => {
      try {
        await driver.quit();
      } catch {}
    });
  };
  return {
    // A fresh session on the page, ending the one before.
    async attach() {
      await endDriver();
      current = await waitFor(
        () => driverSession(env, { targetAddress: address }).catch(() => null),
        "a WebDriver session on the program",
        60000,
      );
      return current.driver;
    },
    webProcesses,
    // True once the program runs one page process and it has connected to the
    // window: it then runs its event dispatcher. Ending it before that makes
    // WebKit end the whole program (it cannot read the new process's id),
    // which a crash this early would do as well.
    pageConnected() {
      const pages = webProcesses();
      if (pages.length !== 1) return false;
      const { pid } = pages[0];
      try {
        return readdirSync(`/proc/${pid}/task`).some(
          (t) => readFileSync(`/proc/${pid}/task/${t}/comm`, "utf8").trim() === "EventDispatcher",
        );
      } catch {
        return false;
      }
    },
    output: () => watched.text(),
    pageEnds: () => [...watched.pageEnds],
    running: () => running(programInfo),
    pid: program.pid,
    // Resolves with {code, signal} once the program has ended; its standard
    // error is read to its end first.
    exited: () => Promise.all([exited, new Promise((r) => (program.stderr.readableEnded ? r() : program.stderr.once("end", r)))]).then(([how]) => how),
    // Closes the window through the window manager, as its close button does
    // (twm's f.delete: WM_DELETE_WINDOW, GTK's delete-event).
    closeWindow() {
      const tool = process.env.QUILLOMERE_CLOSE_WINDOW;
      assert.ok(tool, "QUILLOMERE_CLOSE_WINDOW names the program that closes a window");
      execFileSync(tool, [String(program.pid)], { stdio: ["ignore", "ignore", "inherit"] });
    },
    // Ends the session (which closes the window) and the program with every process it started.
    async stop() {
      await endDriver();
      const all = [programInfo, ...descendants(program.pid)];
      if (await allEnded(all, 15000)) return;
      signal(all, "SIGTERM");
      if (await allEnded(all, 5000)) return;
      signal(all, "SIGKILL");
      await allEnded(all, 5000);
    },
  };
}

// Waits up to two seconds for `done` to hold while the program's output still
// arrives; answers at once when the driver has ended.
async function endOfOutput(driverProcess, done) {
  const until = Date.now() + 2000;
  while (!done() && Date.now() < until && driverProcess.exitCode === null) await new Promise((r) => setTimeout(r, 50));
}

// Calls a command through the page's own command layer.
export function invoke(driver, cmd, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.quillomere.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error }));`,
    cmd,
    args,
  );
}


// Writes the tests' statement PDFs (march.pdf, april.pdf, savings.pdf, locked.pdf
// with the password "secret", scan.pdf and, with `withReview`, unchecked.pdf
// and held.pdf; `withLayouts`, `withDays`, `withFacts`, `withLetter`,
// `withVerdicts` and `withTwins` add the files of those window tests,
// `withOverdrawn` a proven statement closing below zero, overdrawn.pdf) into
// `folder`; answers
// the rows each statement prints, as {file, date, description, cents}.
export function makePdfs(
  folder,
  {
    withReview = false,
    withLayouts = false,
    withDays = false,
    withFacts = false,
    withLetter = false,
    withVerdicts = false,
    withOverdrawn = false,
    withTwins = false,
  } = {},
) {
  const tool = process.env.QUILLOMERE_TEST_PDFS;
  assert.ok(tool, "QUILLOMERE_TEST_PDFS names the PDF-writing program");
  const args = [folder];
  if (withReview) args.push("--with-review");
  if (withLayouts) args.push("--with-layouts");
  if (withDays) args.push("--with-days");
  if (withFacts) args.push("--with-facts");
  if (withLetter) args.push("--with-letter");
  if (withVerdicts) args.push("--with-verdicts");
  if (withOverdrawn) args.push("--with-overdrawn");
  if (withTwins) args.push("--with-twins");
  const out = execFileSync(tool, args, { encoding: "utf8" });
  return out.trim().split("\n").map((line) => JSON.parse(line));
}

// Calls a command and answers its value, failing the test with the command's
// sentence when it was refused.
export async function call(driver, cmd, args = {}) {
  const answer = await invoke(driver, cmd, args);
  assert.equal(answer.ok, true, `${cmd} ${JSON.stringify(args)} was refused: ${answer.error}`);
  return answer.value;
}

// What the page does after an import: hands `paths` to the reading queue and
// waits for it to read them all and run dry. The progress events stay in
// window.__progress; answers them.
export async function readThroughQueue(driver, paths) {
  await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.__progress = [];
    window.__idle = 0;
    Promise.all([
      window.quillomere.listen("documents://progress", (p) => window.__progress.push(p)),
      window.quillomere.listen("documents://idle", () => { window.__idle += 1; }),
    ]).then(() => done());`);
  await call(driver, "queue_add", { paths });
  await waitFor(
    async () => (await driver.executeScript("return window.__idle")) > 0 &&
      (await driver.executeScript("return window.__progress.length")) >= paths.length,
    "the reading queue to read every file and go idle",
    60000,
  );
  return driver.executeScript("return window.__progress");
}

/**
 * Chooses `library` as the library folder, imports each of `files` from
 * `source` (with `asStatements`, filing it under bank statements before it is
 * read, as moving a file there does), reads them through the reading queue and
 * answers each one's filing by its path.
 */
export async function importAndRead(driver, library, source, files, { asStatements = false } = {}) {
  await call(driver, "library_choose_root", { path: library });
  for (const name of files) {
    const outcome = await call(driver, "library_import_file", { source: join(source, name) });
    assert.equal(outcome.status, "imported", JSON.stringify(outcome));
    if (asStatements) await call(driver, "documents_set_type", { relative: name, docType: "bank_statement" });
  }
  const filed = {};
  for (const p of await readThroughQueue(driver, files)) {
    assert.equal(p.error, null, JSON.stringify(p));
    filed[p.path] = p.filed;
  }
  return filed;
}

// Makes the folder `library`, adopts it as the library folder and imports
// each of `names` from `source`, a file imported twice kept as two files, as
// the benchmarks' copies of one statement are.
export async function libraryOfFiles(driver, library, source, names) {
  mkdirSync(library);
  await call(driver, "library_choose_root", { path: library });
  for (const name of names) {
    const outcome = await call(driver, "library_import_file", { source: join(source, name), allowDuplicate: true });
    if (outcome.status !== "imported") throw new Error(`${name}: ${JSON.stringify(outcome)}`);
  }
}

// Writes the tests' PDFs under `root`, adopts a new library folder there and
// imports `files` into it; answers the PDFs' printed rows and the imported
// names, in order.
export async function libraryWithPdfs(driver, root, files) {
  const pdfs = join(root, "pdfs");
  const rows = makePdfs(pdfs, { withReview: true });
  const library = join(root, "library");
  mkdirSync(library);
  await call(driver, "library_choose_root", { path: library });
  const names = [];
  for (const file of files) {
    const outcome = await call(driver, "library_import_file", {
      source: join(pdfs, file),
      onConflict: null,
      allowDuplicate: false,
    });
    assert.equal(outcome.status, "imported", `${file}: ${JSON.stringify(outcome)}`);
    names.push(outcome.name);
  }
  return { rows, names };
}

// A library of march.pdf and april.pdf, both read and proved by the reading
// queue and filed under one new account "Current" (EUR): the statements the
// AI sharing tests answer from. Answers the PDFs' printed rows.
export async function provenStatementsUnderAccount(driver, root) {
  const made = await libraryWithPdfs(driver, root, ["march.pdf", "april.pdf"]);
  await call(driver, "queue_add", { paths: made.names });
  let listed = [];
  await waitFor(
    async () => {
      listed = await call(driver, "documents_list");
      return listed.length >= 2 && listed.every((d) => d.doc_type !== "unknown");
    },
    "the reading queue to read both statements",
    90000,
  );
  const statements = listed.filter((d) => d.doc_type === "bank_statement" && d.verified);
  assert.equal(statements.length, 2, `the queue proves both statements: ${JSON.stringify(listed)}`);
  const account = await call(driver, "accounts_create", {
    label: "Current",
    bank: null,
    accountNumber: null,
    currency: "EUR",
  });
  for (const d of statements) {
    await call(driver, "documents_set_account", { relative: d.path, accountId: account.id });
  }
  return made.rows;
}
