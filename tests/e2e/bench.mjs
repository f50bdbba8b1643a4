// Window benchmark, run under Xvfb like the end-to-end test: the time from
// starting the process to the first screen drawn (the page's first contentful
// paint), beside the same measure for a static page of the same size started
// in the same window, as a ratio; and the round trip of a trivial command
// (app_about) through the page's command layer, as the median over many
// calls; then the documents screen with 2,000 statements (bench_documents.mjs).
// Prints one line per measure.
import { readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { binary, folders, startSession, waitFor } from "./session.mjs";

const starts = Number(process.env.BENCH_STARTS ?? 10);
const calls = Number(process.env.BENCH_CALLS ?? 1000);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// What the first screen loads: index.html, the entry script and the style sheet.
function pageBytes() {
  const dist = join(dirname(binary), "ui-dist");
  const html = readFileSync(join(dist, "index.html"), "utf8");
  let bytes = Buffer.byteLength(html);
  for (const name of readdirSync(join(dist, "assets"))) {
    if (html.includes(`assets/${name}`)) bytes += statSync(join(dist, "assets", name)).size;
  }
  return bytes;
}

// A page of plain text of the given size; it names window.quillomere so the
// session helper sees it as loaded.
function writeStaticPage(folder, bytes) {
  const head = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Static</title>` +
    `<script>window.quillomere = {};</script></head><body><h1>Static page</h1><p>`;
  const tail = `</p></body></html>`;
  const filler = "lorem ipsum dolor sit amet ".repeat(Math.ceil(bytes / 27)).slice(0, Math.max(0, bytes - head.length - tail.length));
  const path = join(folder, "static.html");
  writeFileSync(path, head + filler + tail);
  return `file://${path}`;
}

async function startToPaint(extraEnv = {}, measureCalls = false) {
  const f = folders();
  const launched = Date.now();
  const session = await startSession({ ...f.env, ...extraEnv(f) });
  const { driver } = session;
  const paintAt = await waitFor(
    () =>
      driver.executeScript(`
        const p = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
        return p ? performance.timeOrigin + p.startTime : null;`),
    "the first contentful paint",
  );
  let roundTrip = null;
  if (measureCalls) {
    // The page's clock is coarse (1 ms), so calls are timed in batches of 25
    // and the median is taken over the batches' per-call times.
    roundTrip = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       (async () => {
         const batch = 25, times = [];
         for (let n = 0; n < arguments[0] / batch; n++) {
           const t = performance.now();
           for (let k = 0; k < batch; k++) await window.quillomere.invoke("app_about");
           times.push((performance.now() - t) / batch);
         }
         times.sort((a, b) => a - b);
         done({ median: times[Math.floor(times.length / 2)], p95: times[Math.floor(times.length * 0.95)] });
       })();`,
      calls,
    );
  }
  await session.stop();
  // stop() has ended the program and its children, so nothing writes there any more.
  rmSync(f.root, { recursive: true, force: true });
  return { ms: paintAt - launched, roundTrip };
}

const bytes = pageBytes();
const app = [];
const still = [];
let roundTrip = null;
// Alternating the two keeps them under the same load of the machine.
for (let i = 0; i < starts; i++) {
  const run = await startToPaint(() => ({}), i === 0);
  app.push(run.ms);
  if (run.roundTrip) roundTrip = run.roundTrip;
  still.push((await startToPaint((f) => ({ QUILLOMERE_START_URI: writeStaticPage(f.root, bytes) }))).ms);
}
const appMedian = median(app);
const staticMedian = median(still);
console.log(
  `start to first screen drawn: median ${Math.round(appMedian)} ms over ${starts} starts; a static page of the same size ` +
    `(${bytes} bytes): ${Math.round(staticMedian)} ms; ratio ${(appMedian / staticMedian).toFixed(2)} (WebDriver's launch included)`,
);
console.log(`invoke round trip (app_about): median ${roundTrip.median.toFixed(3)} ms, p95 ${roundTrip.p95.toFixed(3)} ms over ${calls} calls in batches of 25`);
await import("./bench_documents.mjs");

// The ledger screen with 50,000 transactions, in a window of its own.
await import("./bench_ledger.mjs");
