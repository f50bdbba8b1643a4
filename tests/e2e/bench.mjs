// Window benchmark, run under Xvfb like the end-to-end test: the time from
// starting the process to the page's first paint, and the round trip of a
// trivial command (app_about) through the page's command layer, as the median
// over many calls. Prints one line per measure.
import { rmSync } from "node:fs";
import { folders, startSession, waitFor } from "./session.mjs";

const starts = Number(process.env.BENCH_STARTS ?? 5);
const calls = Number(process.env.BENCH_CALLS ?? 1000);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const paints = [];
let roundTrip = null;
for (let i = 0; i < starts; i++) {
  const f = folders();
  const launched = Date.now();
  const session = await startSession(f.env);
  const { driver } = session;
  const paintAt = await waitFor(
    () =>
      driver.executeScript(`
        const p = performance.getEntriesByType("paint").find((e) => e.name === "first-paint") ??
          performance.getEntriesByName("quillomere:first-frame")[0];
        return p ? performance.timeOrigin + p.startTime : null;`),
    "the first paint",
  );
  paints.push(paintAt - launched);
  if (i === 0) {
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
  rmSync(f.root, { recursive: true, force: true });
}
console.log(`start to first paint: median ${Math.round(median(paints))} ms over ${starts} starts (WebDriver's launch included)`);
console.log(`invoke round trip (app_about): median ${roundTrip.median.toFixed(3)} ms, p95 ${roundTrip.p95.toFixed(3)} ms over ${calls} calls in batches of 25`);
