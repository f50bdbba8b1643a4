import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BURST_PAUSE_MS, coalesce, STREAM_PAUSE_MS } from "./coalesce";

/** A read that stays open until the test finishes it. */
function heldReads() {
  const finishes: (() => void)[] = [];
  const read = vi.fn(
    () =>
      new Promise<void>((resolve) => {
        finishes.push(resolve);
      }),
  );
  // Lets the coalescer's own promise chain run after a read finishes.
  const finish = async (n: number) => {
    finishes[n]();
    await vi.advanceTimersByTimeAsync(0);
  };
  return { read, finish };
}

describe("coalesce", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("reads once for a burst of two thousand events, after the pause", async () => {
    const { read } = heldReads();
    const c = coalesce(read);
    for (let i = 0; i < 2000; i++) {
      c.trigger();
      await vi.advanceTimersByTimeAsync(BURST_PAUSE_MS / 100);
    }
    // 2,000 events 0.5 ms apart: the read started at the pause and the rest waited for it.
    expect(read).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(BURST_PAUSE_MS * 10);
    expect(read).toHaveBeenCalledTimes(1);
  });

  it("does not read before the pause is over", async () => {
    const { read } = heldReads();
    const c = coalesce(read);
    c.trigger();
    await vi.advanceTimersByTimeAsync(BURST_PAUSE_MS - 1);
    expect(read).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(read).toHaveBeenCalledTimes(1);
  });

  it("events during a read start exactly one more read, the stream's pause after it ends, never an overlapping one", async () => {
    const { read, finish } = heldReads();
    const c = coalesce(read);
    c.trigger();
    await vi.advanceTimersByTimeAsync(BURST_PAUSE_MS);
    expect(read).toHaveBeenCalledTimes(1);
    for (let i = 0; i < 50; i++) c.trigger();
    await vi.advanceTimersByTimeAsync(BURST_PAUSE_MS * 10);
    expect(read).toHaveBeenCalledTimes(1);
    await finish(0);
    await vi.advanceTimersByTimeAsync(STREAM_PAUSE_MS - 1);
    expect(read).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(read).toHaveBeenCalledTimes(2);
    await finish(1);
    await vi.advanceTimersByTimeAsync(BURST_PAUSE_MS * 10);
    expect(read).toHaveBeenCalledTimes(2);
  });

  it("a quiet read with no event during it is not followed by another", async () => {
    const { read, finish } = heldReads();
    const c = coalesce(read);
    c.trigger();
    await vi.advanceTimersByTimeAsync(BURST_PAUSE_MS);
    await finish(0);
    await vi.advanceTimersByTimeAsync(BURST_PAUSE_MS * 10);
    expect(read).toHaveBeenCalledTimes(1);
    // The next burst reads again.
    c.trigger();
    await vi.advanceTimersByTimeAsync(BURST_PAUSE_MS);
    expect(read).toHaveBeenCalledTimes(2);
  });

  it("a failed read still lets the next burst read", async () => {
    const read = vi.fn().mockRejectedValueOnce("database is busy").mockResolvedValue(undefined);
    const c = coalesce(read);
    c.trigger();
    await vi.advanceTimersByTimeAsync(BURST_PAUSE_MS);
    c.trigger();
    await vi.advanceTimersByTimeAsync(STREAM_PAUSE_MS);
    expect(read).toHaveBeenCalledTimes(2);
  });

  it("a stream of events further apart than a read takes is read once per stream's pause, its last event too", async () => {
    const started: number[] = [];
    const read = vi.fn(async () => {
      started.push(Date.now());
    });
    const c = coalesce(read);
    // An event every 60 ms for three seconds, each after the read before it ended.
    for (let i = 0; i < 50; i++) {
      c.trigger();
      await vi.advanceTimersByTimeAsync(60);
    }
    const during = started.length;
    expect(during).toBeLessThanOrEqual(Math.ceil((50 * 60) / STREAM_PAUSE_MS) + 1);
    for (let i = 1; i < started.length; i++) expect(started[i] - started[i - 1]).toBeGreaterThanOrEqual(STREAM_PAUSE_MS);
    await vi.advanceTimersByTimeAsync(STREAM_PAUSE_MS);
    // The last event is read, and nothing after it.
    expect(started.length).toBe(during + 1);
    await vi.advanceTimersByTimeAsync(STREAM_PAUSE_MS * 4);
    expect(started.length).toBe(during + 1);
  });

  it("cancelled, it starts no read, not even one already waiting for its pause", async () => {
    const { read, finish } = heldReads();
    const c = coalesce(read);
    c.trigger();
    await vi.advanceTimersByTimeAsync(BURST_PAUSE_MS);
    c.trigger();
    c.cancel();
    await finish(0);
    c.trigger();
    await vi.advanceTimersByTimeAsync(BURST_PAUSE_MS * 10);
    expect(read).toHaveBeenCalledTimes(1);

    const waiting = coalesce(read);
    waiting.trigger();
    waiting.cancel();
    await vi.advanceTimersByTimeAsync(BURST_PAUSE_MS * 10);
    expect(read).toHaveBeenCalledTimes(1);
  });
});
