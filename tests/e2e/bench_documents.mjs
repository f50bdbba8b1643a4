// Window benchmarks of documents. First the reading queue through the real
// window, on real statements: every PDF of every folder of ../shared/statements
// beside the checkout (or BENCH_STATEMENTS_DIR; the 124 of its 125 files that
// are not empty, genuine and tampered alike, of every country), and ten
// copies of them, each copy of its own bytes (a comment after the end) and
// reading the same. Where that folder is not there, a line says so
// and the 37 statements laid out the way banks print them (bench/statement_set.h,
// made by bench/make_statement_pdf of a build with QUILLOMERE_BENCH, compressed
// with qpdf where it is installed) stand in, labelled as made. BENCH_QUEUE_COPIES
// lists the sizes in copies of the set (default "1,10": 124 and 1,240 real ones,
// or 37 and 370 made ones). Each size
// is imported into a library and queued at once, timed inside the page from the
// queue_add call to documents://idle; beside it poppler's own pdftotext -layout
// over the same files, a whole run of its program per file, run from one shell.
// After one untimed run of each side, the rounds (BENCH_QUEUE_ROUNDS, default 9,
// each reading again the statements filed before) alternate which side goes
// first; each round's
// wall and CPU times and ratios are printed, then their medians and ranges,
// the largest peak memory of a reading process (seen in a first, untimed
// round of the queue, so that looking costs no timed round anything), the
// machine's load from /proc/loadavg over the rounds, and at the end a table of every size. CPU
// time of each side: pdftotext's processes, waited for by this one; and the
// program's with every process it started (the reader and its children, the
// page's processes). Run with BENCH_CPUS (tests/e2e/run.sh) every process of
// the run, both sides, is held to those CPUs by one taskset: one core for both
// with BENCH_CPUS=0; the CPUs are printed.
//
//   BENCH=documents [BENCH_CPUS=0] tests/e2e/run.sh build-bench/quillomere
//
// Then the documents screen with 2,000 bank statements: the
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
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { flatNames, pdfsBelow, statementsDir } from "./real_statements.mjs";
import { binary, folders, libraryOfFiles, libraryWithPdfs, startSession, waitFor } from "./session.mjs";

const statements = Number(process.env.BENCH_STATEMENTS ?? 2000);
const rounds = Number(process.env.BENCH_ROUNDS ?? 10);
const queueRounds = Number(process.env.BENCH_QUEUE_ROUNDS ?? 9);
// The sizes read, in copies of the statement set: one is the set itself, ten
// are decades of one account's monthly statements.
const queueCopies = (process.env.BENCH_QUEUE_COPIES ?? "1,10").split(",").map(Number);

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


/** The median of `values` and their range, as text. */
function spread(values, digits = 3) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length / 2;
  const m = sorted.length % 2 ? sorted[Math.floor(mid)] : (sorted[mid - 1] + sorted[mid]) / 2;
  return `median ${m.toFixed(digits)} (${sorted[0].toFixed(digits)} to ${sorted[sorted.length - 1].toFixed(digits)})`;
}

// Clock ticks of /proc/PID/stat (USER_HZ).
const kTicksPerSecond = 100;

/**
 * The CPU seconds of `pid` and of the children it has waited for (with `childrenOnly`, of those
 * alone), or 0 when it has ended.
 */
function cpuSeconds(pid, childrenOnly = false) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    // After the name in parentheses: utime, stime, cutime and cstime are fields 14 to 17.
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    const own = childrenOnly ? 0 : Number(fields[11]) + Number(fields[12]);
    return (own + Number(fields[13]) + Number(fields[14])) / kTicksPerSecond;
  } catch {
    return 0;
  }
}

/** The CPUs this process may run on, as the kernel lists them ("3", "0-15"). */
function allowedCpus() {
  return /^Cpus_allowed_list:\s*(.*)$/m.exec(readFileSync("/proc/self/status", "utf8"))[1];
}

/** The 1-, 5- and 15-minute load of the machine, from /proc/loadavg. */
function loadAverage() {
  return readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).map(Number);
}

/**
 * Writes the set of statements each copy repeats into `set` and returns their names and what
 * they are: every real statement of every folder (good and tampered) when they are beside the
 * checkout, or else the made ones, saying so.
 */
function baseSet(set, flat) {
  mkdirSync(set, { recursive: true });
  const real = pdfsBelow(statementsDir);
  if (real.length > 0) {
    // One flat folder: each file named by its path ("uk-bad-…", "various-…"), so
    // that a tampered copy carrying its genuine file's name stays apart from it.
    const names = real.map(flat);
    real.forEach((path, i) => copyFileSync(join(statementsDir, path), join(set, names[i])));
    return { names, what: `real statements (every folder of ${statementsDir}: good and bad)` };
  }
  const tool = join(dirname(binary), "bench", "make_statement_pdf");
  if (!existsSync(tool)) return null;
  console.log(`reading queue: no real statements at ${statementsDir}; using the made statements of ${tool} instead`);
  execFileSync(tool, ["--set", set]);
  const names = readdirSync(set).filter((n) => n.endsWith(".pdf")).sort();
  names.forEach(flat);
  let compressed = true;
  try {
    for (const name of names) {
      execFileSync("qpdf", ["--compress-streams=y", "--object-streams=generate", join(set, name), join(set, "z.pdf")]);
      renameSync(join(set, "z.pdf"), join(set, name));
    }
  } catch {
    compressed = false;
  }
  return { names, what: `made statements (bench/statement_set.h${compressed ? "" : ", uncompressed: no qpdf"})` };
}

/** What each size of the queue benchmark measured, for the table at the end. */
const queueResults = [];

/**
 * The queue through the window over `copies` copies of the statement set, beside pdftotext -layout
 * over the same files: both as whole processes, the rounds alternating which side goes first.
 */
async function queueBenchmark(copies) {
  const f = folders();
  let session = null;
  try {
    const set = join(f.root, "set");
    // Every name in the flat folder, the copies' too, is unlike every other.
    const flat = flatNames();
    const made = baseSet(set, flat);
    if (!made) {
      console.log(`reading queue: skipped, no real statements at ${statementsDir} and no bench/make_statement_pdf (QUILLOMERE_BENCH)`);
      return;
    }
    const names = [...made.names];
    for (let copy = 2; copy <= copies; copy++) {
      for (const name of made.names) {
        const named = flat(name.replace(/\.pdf$/, `-copy${copy}.pdf`));
        // A comment after the end makes each copy a file of its own bytes, as distinct
        // statements are, and leaves what it reads the same.
        writeFileSync(join(set, named), Buffer.concat([readFileSync(join(set, name)), Buffer.from(`\n%copy ${copy}\n`)]));
        names.push(named);
      }
    }
    if (copies > 1) {
      const text = (name) => execFileSync("pdftotext", ["-layout", join(set, name), "-"], { maxBuffer: 1 << 26 }).toString();
      const last = names[names.length - 1];
      if (text(last) !== text(made.names[made.names.length - 1])) throw new Error(`${last} does not read as the file it copies`);
    }
    session = await startSession(f.env);
    const { driver } = session;
    await driver.manage().setTimeouts({ script: 600000 });
    // The size the screen benchmarks set too, not whatever the window starts at.
    await driver.manage().window().setRect({ width: 1280, height: 800 });
    // Each file is read as its own, as a library holding a statement twice reads it twice.
    await libraryOfFiles(driver, join(f.root, "library"), set, names);
    // This process's waited-for children are pdftotext's runs alone.
    const baseCpu = [];
    const pdftotext = () => {
      const cpu = cpuSeconds(process.pid, true);
      const start = process.hrtime.bigint();
      // One shell runs the loop: a fork of this large process per file would
      // be the harness's cost, counted in pdftotext's wall time.
      execFileSync("sh", ["-c", 'for f do pdftotext -layout "$f" - || exit 1; done', "sh", ...names.map((n) => join(set, n))], {
        stdio: ["ignore", "ignore", "inherit"],
      });
      const took = Number(process.hrtime.bigint() - start) / 1e9;
      baseCpu.push(cpuSeconds(process.pid, true) - cpu);
      return took;
    };
    // The program and every process below it: a process that has ended is
    // counted in its parent's waited-for children.
    const oursCpu = [];
    const sessionCpu = () => session.processes().reduce((sum, p) => sum + cpuSeconds(p.pid), 0);
    // The same by where it went: each process by its name, the program's threads by theirs.
    const parts = new Map();
    const cpuParts = () => {
      const out = new Map();
      const add = (name, seconds) => out.set(name, (out.get(name) ?? 0) + seconds);
      for (const p of session.processes()) {
        if (p.name !== "quillomere") {
          add(p.name, cpuSeconds(p.pid));
          continue;
        }
        // The reader and its children, counted once the reader has ended and been waited for.
        add("quillomere (ended children)", cpuSeconds(p.pid, true));
        let threads = 0;
        try {
          for (const tid of readdirSync(`/proc/${p.pid}/task`)) {
            const name = /^Name:\s*(.*)$/m.exec(readFileSync(`/proc/${p.pid}/task/${tid}/status`, "utf8"))[1];
            const own = cpuSeconds(`${p.pid}/task/${tid}`) - cpuSeconds(`${p.pid}/task/${tid}`, true);
            add(`quillomere/${name}`, own);
            threads += own;
          }
        } catch {}
        add("quillomere (ended threads)", cpuSeconds(p.pid) - cpuSeconds(p.pid, true) - threads);
      }
      return out;
    };
    // From the queue_add call to documents://idle, in the page; every file filed.
    const queue = async () => {
      const before = cpuParts();
      const cpu = sessionCpu();
      const took = await driver.executeAsyncScript(
        `const [paths, done] = [arguments[0], arguments[arguments.length - 1]];
         (async () => {
           const progress = [];
           let start = 0;
           let ended = null;
           const idle = new Promise((resolve) => { ended = resolve; });
           const stop = await Promise.all([
             window.quillomere.listen("documents://progress", (p) => progress.push(p)),
             window.quillomere.listen("documents://idle", () => { if (progress.length >= paths.length) ended(); }),
           ]);
           start = performance.now();
           await window.quillomere.invoke("queue_add", { paths });
           await idle;
           const seconds = (performance.now() - start) / 1000;
           for (const s of stop) if (typeof s === "function") s();
           const failed = progress.filter((p) => p.error !== null);
           return failed.length ? "failed: " + failed.map((p) => p.path + ": " + p.error).join("; ") : seconds;
         })().then(done, (e) => done("failed: " + String(e)));`,
        names,
      );
      if (typeof took !== "number") throw new Error(took);
      oursCpu.push(sessionCpu() - cpu);
      for (const [name, seconds] of cpuParts()) parts.set(name, (parts.get(name) ?? 0) + seconds - (before.get(name) ?? 0));
      return took;
    };
    const base = [];
    const ours = [];
    const loads = [loadAverage()[0]];
    let peakKb = 0;
    const cpus = allowedCpus();
    const oneCore = /^\d+$/.test(cpus);
    // A first, untimed round reads every file once while the reading processes'
    // memory is looked at: a look at every process through /proc, taken only
    // while the queue runs, would be charged to the queue's time. Every timed
    // round then reads again what the library already holds, which files
    // each statement anew over the one filed before.
    {
      const watch = setInterval(() => {
        for (const p of session.processes()) if (p.name.startsWith("quillomere-pdf")) peakKb = Math.max(peakKb, p.peakKb);
      }, 5);
      try {
        await queue();
      } finally {
        clearInterval(watch);
      }
      // pdftotext gets its own untimed run, so that neither side's first
      // timed round is the one that warms the page cache and the libraries.
      pdftotext();
      oursCpu.length = 0;
      baseCpu.length = 0;
      parts.clear();
    }
    const label = `queue through the window, ${names.length} ${made.what}${copies > 1 ? `, ${copies} copies of the set each of its own bytes` : ""}`;
    console.log(`${label}; CPUs ${cpus}${oneCore ? " (one core)" : ""}; ${queueRounds} rounds alternating which side goes first`);
    for (let round = 0; round < queueRounds; round++) {
      if (round % 2 === 0) {
        base.push(pdftotext());
        ours.push(await queue());
      } else {
        ours.push(await queue());
        base.push(pdftotext());
      }
      loads.push(loadAverage()[0]);
      const i = base.length - 1;
      console.log(
        `  round ${round + 1} (${round % 2 === 0 ? "pdftotext" : "queue"} first): pdftotext -layout ${base[i].toFixed(3)} s, CPU ${baseCpu[i].toFixed(2)} s; ` +
          `queue ${ours[i].toFixed(3)} s, CPU ${oursCpu[i].toFixed(2)} s; ratio ${(ours[i] / base[i]).toFixed(3)}, CPU ${(oursCpu[i] / baseCpu[i]).toFixed(3)}; ` +
          `load ${loads[loads.length - 1].toFixed(2)}`,
      );
    }
    const ratios = ours.map((t, i) => t / base[i]);
    const cpuRatios = oursCpu.map((t, i) => t / baseCpu[i]);
    const load = `1-minute load ${Math.min(...loads).toFixed(2)} to ${Math.max(...loads).toFixed(2)} on ${cpuCount()} CPUs`;
    console.log(`  wall: pdftotext -layout ${spread(base)} s; queue ${spread(ours)} s; ratio ${spread(ratios)}`);
    console.log(
      `  CPU: pdftotext -layout (its processes) ${spread(baseCpu, 2)} s; queue (the program and every process it started) ` +
        `${spread(oursCpu, 2)} s; ratio ${spread(cpuRatios)}; per statement ${((median(oursCpu) / names.length) * 1000).toFixed(1)} ms ` +
        `against ${((median(baseCpu) / names.length) * 1000).toFixed(1)} ms`,
    );
    const byPart = [...parts].filter(([, t]) => t >= 0.005 * queueRounds).sort((a, b) => b[1] - a[1]);
    console.log(`  CPU by part, mean of a round: ${byPart.map(([n, t]) => `${n} ${(t / queueRounds).toFixed(3)} s`).join(", ")}`);
    console.log(`  largest reading process seen ${Math.round(peakKb / 1024)} MB; ${load}`);
    queueResults.push({ label: `${names.length} ${made.what.split(" (")[0]}`, cpus: `${cpus}${oneCore ? " (one core)" : ""}`, ratios, cpuRatios, load });
  } finally {
    await session?.stop();
    rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}

/** The CPUs of the machine, whatever this run may use. */
function cpuCount() {
  return readFileSync("/proc/cpuinfo", "utf8").match(/^processor\s*:/gm).length;
}

for (const copies of queueCopies) await queueBenchmark(copies);
if (queueResults.length > 0) {
  console.log("| queue through the window ÷ pdftotext -layout | CPUs | wall | CPU | load |");
  console.log("|---|---|---|---|---|");
  for (const r of queueResults) console.log(`| ${r.label} | ${r.cpus} | ${spread(r.ratios)} | ${spread(r.cpuRatios)} | ${r.load} |`);
}
if (statements > 0) await screenBenchmark();

/** The documents screen with `statements` statements. */
async function screenBenchmark() {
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
}
