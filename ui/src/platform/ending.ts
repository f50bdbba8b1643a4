// What the page writes before it goes. The window asks, through
// window.__quill_save_all, before it closes (its close button, a signal to
// end such as a logout's), before the page is reloaded and before the records
// lock on the person's behalf (idle time, the session's lock); it goes on once
// the answer comes, or after a few seconds whatever the page does.
//
// A part of the page holding what the person typed and has not written yet
// (an open note) says how to write it while it is shown (whileUnwritten);
// writing already under way (a note left a moment ago) is waited for as well
// (finishing). Nothing here knows what is written: each part writes its own.

type Saver = () => Promise<unknown>;

const savers = new Set<Saver>();
const underWay = new Set<Promise<unknown>>();

declare global {
  interface Window {
    __quill_save_all?: () => Promise<void>;
  }
}

/** Registers how to write what `save` writes while it is shown; answers the operation that ends it. */
export function whileUnwritten(save: Saver): () => void {
  savers.add(save);
  return () => {
    savers.delete(save);
  };
}

/** Keeps `work` (a write already begun) among what the page waits for before it goes, until it settles. */
export function finishing(work: Promise<unknown>): void {
  const kept = work.catch(() => {}).finally(() => underWay.delete(kept));
  underWay.add(kept);
}

/** Writes what every part holds unwritten and waits for every write under way; never rejects. */
export async function saveAll(): Promise<void> {
  const started = [...savers].map((save) => Promise.resolve().then(save));
  await Promise.allSettled([...started, ...underWay]);
  // A write may have begun another (a note left while it was written).
  while (underWay.size > 0) await Promise.allSettled([...underWay]);
}

window.__quill_save_all = saveAll;
