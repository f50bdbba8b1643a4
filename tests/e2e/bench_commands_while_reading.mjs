// Window benchmark of the commands a screen calls while the reading queue
// works: how long accounts_list, documents_list and ledger_list take through
// the real window's command channel, each called every 200 ms from inside the
// page, while the queue reads a batch of real statements, beside the same
// command on the same window when nothing is being read, with the library of
// the same size. The reader thread files each document under one short hold of
// the database lock, so a command should wait behind one filing at most: the
// target is every command's p99 during the batch within twice its idle p99
// plus 10 ms.
//
// The statements are every PDF that is not empty below BENCH_STATEMENTS_DIR (default
// ../shared/statements beside the checkout), copied BENCH_COPIES times
// (default 3) into the run's temporary folder, each copy under a name of its
// own and with bytes of its own (a comment after the end, which reads the
// same), and imported into a new library. A first, untimed batch reads them
// all, so that the library holds every statement from then on; then, for each
// command in turn (BENCH_COMMANDS, default all three), BENCH_IDLE_SAMPLES calls
// (default 150, 30 s) on the idle window, and calls for as long as a batch
// queued again over every file takes to read and file, over BENCH_BATCHES
// batches (default 5) taken together. Each call is timed in
// the page from the invoke to its answer in hand (the page's clock is coarse,
// 1 ms); a call that outlasts its 200 ms waits for the next tick. Prints the
// p50, p99 and max of each, and a table at the end. Where no statements are
// found, a line says so and nothing is measured. Not run by the tests:
//
//   BENCH=commands BENCH_STATEMENTS_DIR=/work/shared/statements ASAN_OPTIONS=detect_leaks=0 \
//     tests/e2e/run.sh build/test/quillomere
//
// (leaks are not checked in the window, as in the window tests), or on a
// Release build configured with -DQUILLOMERE_AUTOMATION=ON, which the driver
// needs to reach the page (a build without it was seen to wait at the start):
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLOMERE_AUTOMATION=ON -DQUILLOMERE_TESTS=OFF
//   cmake --build build-bench --target quillomere quillomere-pdf-reader
//   BENCH=commands BENCH_STATEMENTS_DIR=/work/shared/statements tests/e2e/run.sh build-bench/quillomere
//
// A statement the reader could not read is counted and said, not a failure
// of the run.
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { flatNames, pdfsBelow, statementsDir } from "./real_statements.mjs";
import { folders, libraryOfFiles, startSession } from "./session.mjs";

const copies = Number(process.env.BENCH_COPIES ?? 3);
const idleSamples = Number(process.env.BENCH_IDLE_SAMPLES ?? 150);
// A batch of a Release build is read in a few seconds, a few dozen calls: the
// calls of several batches are taken together.
const batches = Number(process.env.BENCH_BATCHES ?? 5);
const commands = (process.env.BENCH_COMMANDS ?? "accounts_list,documents_list,ledger_list").split(",");
const kEveryMs = 200;

/** The nearest-rank percentile `p` (0 to 100) of `values`. */
function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.max(0, Math.ceil((p / 100) * sorted.length) - 1)];
}

function summary(values) {
  return { p50: percentile(values, 50), p99: percentile(values, 99), max: Math.max(...values), n: values.length };
}

const ms = (v) => `${v.toFixed(1)} ms`;

// In the page: `cmd` called once every `every` ms (a call that outlasts its tick
// waits for the next one), each timed from the invoke to its answer. With
// `paths`, the calls begin as the queue is handed those paths and end once it
// has filed them all and gone idle; without, after `samples` calls. Answers
// the times, the seconds the whole took and any failure.
const SAMPLE = `
  const [cmd, every, samples, paths, done] = [arguments[0], arguments[1], arguments[2], arguments[3], arguments[arguments.length - 1]];
  (async () => {
    const times = [];
    // Every command the page sends meanwhile, its own screens' and these alike, by name.
    const sent = {};
    const channel = window.webkit.messageHandlers.quill;
    const post = channel.postMessage;
    try {
      channel.postMessage = function (message) {
        sent[message.cmd] = (sent[message.cmd] ?? 0) + 1;
        return post.call(this, message);
      };
    } catch {}
    let reading = false;
    let stops = [];
    let filed = 0;
    const failures = [];
    if (paths) {
      let ended = null;
      const idle = new Promise((resolve) => { ended = resolve; });
      stops = await Promise.all([
        window.quillomere.listen("documents://progress", (p) => { filed += 1; if (p.error !== null) failures.push(p.path + ": " + p.error); }),
        window.quillomere.listen("documents://idle", () => { if (filed >= paths.length) ended(); }),
      ]);
      reading = true;
      idle.then(() => { reading = false; });
      await window.quillomere.invoke("queue_add", { paths });
    }
    const start = performance.now();
    for (let tick = 0; paths ? reading : times.length < samples; tick++) {
      const due = start + tick * every;
      const wait = due - performance.now();
      if (wait < 0) continue;
      await new Promise((resolve) => setTimeout(resolve, wait));
      if (paths && !reading) break;
      const t = performance.now();
      await window.quillomere.invoke(cmd);
      times.push(performance.now() - t);
    }
    for (const s of stops) if (typeof s === "function") s();
    try {
      channel.postMessage = post;
    } catch {}
    return { times, seconds: (performance.now() - start) / 1000, failures, sent };
  })().then(done, (e) => done({ error: String(e) }));`;

async function sample(driver, cmd, { samples = 0, paths = null }) {
  const got = await driver.executeAsyncScript(SAMPLE, cmd, kEveryMs, samples, paths);
  if (got.error) throw new Error(`${cmd}: ${got.error}`);
  return got;
}

const found = pdfsBelow(statementsDir);
if (found.length === 0) {
  console.log(`commands while reading: skipped, no statements at ${statementsDir} (set BENCH_STATEMENTS_DIR)`);
} else {
  const f = folders();
  let session = null;
  try {
    const set = join(f.root, "set");
    mkdirSync(set);
    const names = [];
    // Each copy's name in the flat folder is unlike every other's.
    const flat = flatNames();
    for (let copy = 1; copy <= copies; copy++) {
      for (const file of found) {
        const name = flat(file.replace(/\.pdf$/, `-copy${copy}.pdf`));
        writeFileSync(join(set, name), Buffer.concat([readFileSync(join(statementsDir, file)), Buffer.from(`\n%copy ${copy}\n`)]));
        names.push(name);
      }
    }
    session = await startSession(f.env);
    const { driver } = session;
    await driver.manage().setTimeouts({ script: 1800000 });
    await libraryOfFiles(driver, join(f.root, "library"), set, names);
    // The first batch fills the library; every later one files each statement anew over the one before.
    const first = await sample(driver, "app_about", { paths: names });
    // Counted in the page: the lists need not cross the driver.
    const [documents, rows] = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       Promise.all(["documents_list", "ledger_list"].map((c) => window.quillomere.invoke(c))).then(
         (lists) => done(lists.map((l) => l.length)), (e) => done([String(e), ""]));`,
    );
    console.log(
      `commands while reading: ${names.length} statements (${found.length} of ${statementsDir}, ${copies} copies each of its own bytes); ` +
        `the first batch read in ${first.seconds.toFixed(1)} s (${first.failures.length} not read); ` +
        `the library then lists ${documents} documents and ${rows} ledger rows`,
    );
    const results = [];
    for (const cmd of commands) {
      const idle = await sample(driver, cmd, { samples: idleSamples });
      const busy = { times: [], seconds: 0, sent: {} };
      for (let b = 0; b < batches; b++) {
        const one = await sample(driver, cmd, { paths: names });
        busy.times.push(...one.times);
        busy.seconds += one.seconds;
        for (const [name, count] of Object.entries(one.sent)) busy.sent[name] = (busy.sent[name] ?? 0) + count;
      }
      const r = { cmd, idle: summary(idle.times), busy: summary(busy.times), seconds: busy.seconds };
      r.bound = 2 * r.idle.p99 + 10;
      r.met = r.busy.p99 <= r.bound;
      console.log(
        `  ${cmd}: idle p50 ${ms(r.idle.p50)}, p99 ${ms(r.idle.p99)}, max ${ms(r.idle.max)} over ${r.idle.n} calls; ` +
          `reading p50 ${ms(r.busy.p50)}, p99 ${ms(r.busy.p99)}, max ${ms(r.busy.max)} over ${r.busy.n} calls in ${batches} batches, ` +
          `${r.seconds.toFixed(1)} s; ` +
          `target p99 within ${ms(r.bound)}: ${r.met ? "met" : "NOT met"}`,
      );
      // What else went down the same channel while it read: the screens' own refreshes.
      const others = Object.entries(busy.sent).filter(([name]) => name !== cmd && name !== "queue_add").sort((a, b) => b[1] - a[1]);
      console.log(`    the page's other commands while reading: ${others.map(([n, c]) => `${n} ${c}`).join(", ") || "none seen"}`);
      results.push(r);
    }
    console.log("| command | idle p50 / p99 / max | while reading p50 / p99 / max | calls idle / reading | target (2 × idle p99 + 10 ms) |");
    console.log("|---|---|---|---|---|");
    for (const r of results) {
      const three = (s) => `${s.p50.toFixed(1)} / ${s.p99.toFixed(1)} / ${s.max.toFixed(1)} ms`;
      console.log(
        `| ${r.cmd} | ${three(r.idle)} | ${three(r.busy)} | ${r.idle.n} / ${r.busy.n} | ${r.bound.toFixed(1)} ms: ${r.met ? "met" : "not met"} |`,
      );
    }
  } finally {
    await session?.stop();
    rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}
