// When the note editor writes, and what it does about a change made outside.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Autosaver, IDLE_MS, LONGEST_MS } from "./autosaver";
import { decideChange } from "./changes";

describe("Autosaver", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  /** A saver whose writes the test ends by hand, recording when each began. */
  function saver(paused = () => false) {
    const started: number[] = [];
    const ends: (() => void)[] = [];
    const s = new Autosaver(
      () =>
        new Promise<void>((resolve) => {
          started.push(Date.now());
          ends.push(resolve);
        }),
      paused,
    );
    return { s, started, ends };
  }

  it("saves a second after the last change of a burst", async () => {
    const { s, started } = saver();
    const t0 = Date.now();
    s.touch();
    await vi.advanceTimersByTimeAsync(500);
    s.touch();
    await vi.advanceTimersByTimeAsync(IDLE_MS - 1);
    expect(started).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(started).toEqual([t0 + 500 + IDLE_MS]);
  });

  it("saves at the latest 15 s after the first unsaved change of a long burst, then a second after it stops", async () => {
    const started: number[] = [];
    const s = new Autosaver(async () => {
      started.push(Date.now());
    });
    const t0 = Date.now();
    // Twenty seconds of typing, a key every 300 ms, the last one at 19.8 s.
    for (let t = 0; t < 20000; t += 300) {
      s.touch();
      await vi.advanceTimersByTimeAsync(300);
    }
    await vi.advanceTimersByTimeAsync(IDLE_MS);
    expect(started).toEqual([t0 + LONGEST_MS, t0 + 19800 + IDLE_MS]);
  });

  it("writes a change made during a save once, right after it, never two at once", async () => {
    const { s, started, ends } = saver();
    s.touch();
    await vi.advanceTimersByTimeAsync(IDLE_MS);
    expect(started).toHaveLength(1);
    s.touch();
    const flushing = s.flush();
    await vi.advanceTimersByTimeAsync(5000);
    expect(started).toHaveLength(1);
    ends[0]();
    await vi.advanceTimersByTimeAsync(0);
    expect(started).toHaveLength(2);
    ends[1]();
    await flushing;
    expect(s.dirty).toBe(false);
  });

  it("keeps changes unsaved while paused, and writes them when asked after", async () => {
    let paused = true;
    const { s, started, ends } = saver(() => paused);
    s.touch();
    await vi.advanceTimersByTimeAsync(LONGEST_MS);
    expect(started).toEqual([]);
    expect(s.dirty).toBe(true);
    paused = false;
    const saving = s.saveNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(started).toHaveLength(1);
    ends[0]();
    await saving;
  });
});

describe("decideChange", () => {
  it.each([
    [null, "a", "a", "a", "gone"],
    [null, "a", "typed", "a", "gone"],
    ["a", "a", "typed", "a", "unchanged"],
    ["b", "a", "a", "a", "reload"],
    ["b", "a", "typed", "a", "conflict"],
  ] as const)("file %j, disk %j, editor %j, saved %j: %s", (file, disk, current, saved, outcome) => {
    expect(decideChange(file, disk, current, saved)).toBe(outcome);
  });
});
