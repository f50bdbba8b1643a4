// One re-read for a burst of change events. The first event of a quiet spell
// starts a read after a short pause in which further events join it; events
// that arrive while the read runs, or within the longer pause after it ends,
// start exactly one more read, that pause after it ends, so that a steady
// stream of changes (the reading queue filing document after document) is read
// about twice a second rather than as fast as the reads can follow one another,
// however far apart its changes come. So two thousand changes in a row (a
// folder of statements added, a long selection moved into a folder) cost a
// handful of reads of the whole list, never one per change, reads never
// overlap, and the last change is always read.
//
// Single-threaded: everything runs on the page's event loop.
import { useCallback, useEffect, useRef } from "react";

/** How long the first event of a burst waits for the rest of it. */
export const BURST_PAUSE_MS = 50;
/** How long after a read the read of the changes made during it waits. */
export const STREAM_PAUSE_MS = 500;

export interface Coalescer {
  /** A change happened: a read will follow, shared with every other change of the burst. */
  trigger: () => void;
  /** No read starts after this; one already running finishes. */
  cancel: () => void;
}

/** `read` reports its own failures; a rejection here only ends that read. */
export function coalesce(read: () => Promise<unknown>, pause = BURST_PAUSE_MS, streamPause = STREAM_PAUSE_MS): Coalescer {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let running = false;
  let again = false;
  let ended = false;
  // When the last read ended; none has ended yet at -Infinity.
  let lastEnd = -Infinity;
  const schedule = (wait: number) => {
    timer = setTimeout(start, wait);
  };
  function start() {
    timer = null;
    running = true;
    void Promise.resolve()
      .then(read)
      .catch(() => {})
      .finally(() => {
        running = false;
        lastEnd = Date.now();
        if (again && !ended) {
          again = false;
          schedule(streamPause);
        }
      });
  }
  return {
    trigger: () => {
      if (ended) return;
      if (running) again = true;
      else if (timer === null) schedule(Math.max(pause, lastEnd + streamPause - Date.now()));
    },
    cancel: () => {
      ended = true;
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}

/** A stable trigger for `read` coalesced in bursts, for as long as the component lives. */
export function useCoalesced(read: () => Promise<unknown>, pause = BURST_PAUSE_MS): () => void {
  const latest = useRef(read);
  latest.current = read;
  const current = useRef<Coalescer | null>(null);
  useEffect(() => {
    const coalescer = coalesce(() => latest.current(), pause);
    current.current = coalescer;
    return () => {
      coalescer.cancel();
      if (current.current === coalescer) current.current = null;
    };
  }, [pause]);
  return useCallback(() => current.current?.trigger(), []);
}
