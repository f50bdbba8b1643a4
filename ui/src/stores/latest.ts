// What every store keeps of its loads: the last good reply, whether one has
// arrived yet, and the sentence of a refresh that failed since. Loads may
// overlap (a burst of events starts one each); each carries a generation
// number, and a reply is kept only when no reply of a later load was kept
// before it, so a slow older reply never overwrites a newer one. A failure
// keeps the last good reply in place: a library is never shown as empty
// because it could not be read.
import { useCallback, useEffect, useRef, useState } from "react";
import type { ReportError } from "../errors";
import type { UnlistenFn } from "../platform/bridge";
import { errorText, LOCKED_SENTENCE } from "../sentences";

export interface Loaded<T> {
  value: T;
  /** A reply has arrived: an empty value is then really empty. */
  loaded: boolean;
  /** The sentence of the latest failed load, until a later reply arrives. */
  problem: string | null;
}

export interface LatestLoad<T> {
  state: Loaded<T>;
  /** Runs one load; answers true when its reply was kept, false when it failed or was overtaken. */
  run: (load: () => Promise<T>) => Promise<boolean>;
  /** Changes the value in place, as a reply newer than every load sent so far: their replies are not kept. */
  update: (change: (value: T) => T) => void;
}

export function useLatestLoad<T>(initial: T, reportError: ReportError): LatestLoad<T> {
  const [state, setState] = useState<Loaded<T>>({ value: initial, loaded: false, problem: null });
  const sent = useRef(0);
  const kept = useRef(0);
  const report = useRef(reportError);
  report.current = reportError;

  const run = useCallback(async (load: () => Promise<T>) => {
    const generation = ++sent.current;
    let reply: T;
    try {
      reply = await load();
    } catch (error) {
      // A failure that a later reply has already overtaken says nothing about what is shown.
      if (generation <= kept.current) return false;
      const sentence = errorText(error);
      setState((s) => ({ ...s, problem: sentence === LOCKED_SENTENCE ? s.problem : sentence }));
      report.current(error);
      return false;
    }
    if (generation <= kept.current) return false;
    kept.current = generation;
    setState({ value: reply, loaded: true, problem: null });
    return true;
  }, []);

  const update = useCallback((change: (value: T) => T) => {
    kept.current = sent.current;
    setState((s) => ({ ...s, value: change(s.value) }));
  }, []);

  return { state, run, update };
}

/**
 * Keeps one subscription to an event while the component lives; when the
 * component goes away before the subscription is confirmed, it is ended the
 * moment it is confirmed. A subscription that cannot be made does nothing.
 */
export function useEventListener<A extends unknown[]>(
  subscribe: (action: (...payload: A) => void) => Promise<UnlistenFn>,
  action: (...payload: A) => void,
): void {
  const latest = useRef(action);
  latest.current = action;
  useEffect(() => {
    let ended = false;
    let end: UnlistenFn | null = null;
    subscribe((...p) => latest.current(...p)).then(
      (unlisten) => {
        if (ended) unlisten();
        else end = unlisten;
      },
      () => {},
    );
    return () => {
      ended = true;
      end?.();
    };
  }, [subscribe]);
}
