// Window benchmarks of documents. First the reading queue: 37 statements laid
// out the way banks print them (bench/statement_set.h: five layouts, 1 to 8
// pages, most not provable row by row), each in BENCH_QUEUE_COPIES copies
// (default 10: 370 statements, 1,430 pages), imported into a library and queued
// at once, timed inside the page from the queue_add call to documents://idle;
// beside it poppler's own pdftotext -layout over the same files, as a whole
// run of its program per file; the rounds (BENCH_QUEUE_ROUNDS, default 7)
// alternate which side goes first, and the median and range of both and of
// their ratio are printed, with the largest peak memory of a reading process.
// The made statements come from the benchmark tool beside the executable
// (bench/make_statement_pdf of a build with QUILLOMERE_BENCH), compressed
// with qpdf where it is installed. Beside the times, the CPU time of both
// sides: pdftotext's processes, and the program's with every process it
// started (the reader and its children, the page's processes). Run with
// BENCH_CPUS (tests/e2e/run.sh) every process of the run is held to those
// CPUs, one core for both sides with BENCH_CPUS=3; the CPUs are printed.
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
import { existsSync, mkdirSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { binary, call, folders, libraryWithPdfs, startSession, waitFor } from "./session.mjs";

const statements = Number(process.env.BENCH_STATEMENTS ?? 2000);
const rounds = Number(process.env.BENCH_ROUNDS ?? 10);
const queueRounds = Number(process.env.BENCH_QUEUE_ROUNDS ?? 7);
// Copies of the statement set read in each round: ten make 370 statements of
// 1,430 pages, decades of one account's monthly statements.
const queueCopies = Number(process.env.BENCH_QUEUE_COPIES ?? 10);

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

/** The reading queue over the statement set, beside pdftotext over the same files. */
async function queueBenchmark() {
  const tool = join(dirname(binary), "bench", "make_statement_pdf");
  if (!existsSync(tool)) {
    console.log(`reading queue: skipped, ${tool} was not built (QUILLOMERE_BENCH)`);
    return;
  }
  const f = folders();
  let session = null;
  try {
    const set = join(f.root, "set");
    execFileSync(tool, ["--set", set]);
    const made = readdirSync(set).filter((n) => n.endsWith(".pdf")).sort();
    let compressed = true;
    try {
      for (const name of made) {
        execFileSync("qpdf", ["--compress-streams=y", "--object-streams=generate", join(set, name), join(set, "z.pdf")]);
        renameSync(join(set, "z.pdf"), join(set, name));
      }
    } catch {
      compressed = false;
    }
    const names = [...made];
    for (let copy = 2; copy <= queueCopies; copy++) {
      for (const name of made) {
        const named = name.replace(/\.pdf$/, `-copy${copy}.pdf`);
        // A trailing comment makes each copy a file of its own bytes, as distinct statements are.
        writeFileSync(join(set, named), Buffer.concat([readFileSync(join(set, name)), Buffer.from(`%copy ${copy}\n`)]));
        names.push(named);
      }
    }
    session = await startSession(f.env);
    const { driver } = session;
    await driver.manage().setTimeouts({ script: 600000 });
    const library = join(f.root, "library");
    mkdirSync(library);
    await call(driver, "library_choose_root", { path: library });
    // Two of the made statements print the same bytes (one layout and length, made alike); each is
    // read as its own file, as a library holding a statement twice reads it twice.
    for (const name of names) {
      const outcome = await call(driver, "library_import_file", { source: join(set, name), allowDuplicate: true });
      if (outcome.status !== "imported") throw new Error(`${name}: ${JSON.stringify(outcome)}`);
    }
    // This process's waited-for children are pdftotext's runs alone.
    const baseCpu = [];
    const pdftotext = () => {
      const cpu = cpuSeconds(process.pid, true);
      const start = process.hrtime.bigint();
      for (const name of names) execFileSync("pdftotext", ["-layout", join(set, name), "-"], { stdio: ["ignore", "ignore", "inherit"] });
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
    let peakKb = 0;
    // On one core the look at every process is taken from the queue's time: it looks less often there.
    const cpus = allowedCpus();
    const oneCore = /^\d+$/.test(cpus);
    const watch = setInterval(() => {
      for (const p of session.processes()) if (p.name.startsWith("quillomere-pdf")) peakKb = Math.max(peakKb, p.peakKb);
    }, oneCore ? 50 : 5);
    try {
      for (let round = 0; round < queueRounds; round++) {
        if (round % 2 === 0) {
          base.push(pdftotext());
          ours.push(await queue());
        } else {
          ours.push(await queue());
          base.push(pdftotext());
        }
      }
    } finally {
      clearInterval(watch);
    }
    const ratios = ours.map((t, i) => t / base[i]);
    const cpuRatios = oursCpu.map((t, i) => t / baseCpu[i]);
    console.log(
      `reading queue through the window, ${names.length} statements (${queueCopies} copies of the set)${compressed ? "" : " (uncompressed: no qpdf)"}, ` +
        `CPUs ${cpus}${oneCore ? " (one core)" : ""}, ` +
        `${queueRounds} rounds alternating: pdftotext -layout ${spread(base)} s; queue ${spread(ours)} s; ` +
        `ratio ${spread(ratios)}; largest reading process seen ${Math.round(peakKb / 1024)} MB`,
    );
    console.log(
      `reading queue CPU time: pdftotext -layout ${spread(baseCpu, 2)} s; queue (the program and every process it started) ` +
        `${spread(oursCpu, 2)} s; ratio ${spread(cpuRatios)}`,
    );
    const byPart = [...parts].filter(([, t]) => t >= 0.005 * queueRounds).sort((a, b) => b[1] - a[1]);
    console.log(`reading queue CPU time by part, mean of a round: ${byPart.map(([n, t]) => `${n} ${(t / queueRounds).toFixed(3)} s`).join(", ")}`);
    // Each round's pair, for pooling rounds of several runs.
    console.log(`reading queue rounds (pdftotext s, queue s): ${base.map((b, i) => `${b.toFixed(3)} ${ours[i].toFixed(3)}`).join(", ")}`);
  } finally {
    await session?.stop();
    rmSync(f.root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}

await queueBenchmark();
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
