// The core's events as the screens use them. A subscription that cannot be
// made gives back an operation that does nothing; no failure is raised. Every
// subscription belongs to whoever made it and ends when its owner ends it.
import { useEffect, useRef, useState } from "react";
import { listen, type UnlistenFn } from "./platform/bridge";
import type { AskEvent, ChangeTopic, QueueProgress } from "./types";

async function subscribe<P>(event: string, action: (payload: P) => void): Promise<UnlistenFn> {
  try {
    return await listen<P>(event, action);
  } catch {
    return () => {};
  }
}

/**
 * Calls `action` once per data://changed that names at least one of `topics`. "filed" counts as
 * "documents", unless `filedRowsTold`: the listener takes the rows the queue's progress told instead.
 */
export function listenChanged(topics: ChangeTopic[], action: () => void, filedRowsTold = false): Promise<UnlistenFn> {
  const wanted = new Set<string>(topics);
  if (wanted.has("documents") && !filedRowsTold) wanted.add("filed");
  return subscribe<unknown>("data://changed", (payload) => {
    if (Array.isArray(payload) && payload.some((t) => wanted.has(t))) action();
  });
}

export const listenProgress = (action: (p: QueueProgress) => void) => subscribe("documents://progress", action);
export const listenIdle = (action: () => void) => subscribe("documents://idle", () => action());
export const listenAsked = (action: (e: AskEvent) => void) => subscribe("sharing://asked", action);
export const listenSettled = (action: (id: string) => void) => subscribe("sharing://settled", action);

/** Keeps one subscription while the component lives; the same topics in any order keep it. */
export function useChanged(topics: ChangeTopic[], action: () => void): void {
  const latest = useRef(action);
  latest.current = action;
  const key = [...topics].sort().join(",");
  useEffect(() => {
    let ended = false;
    let end: UnlistenFn | null = null;
    void listenChanged(key.split(",") as ChangeTopic[], () => latest.current()).then((unlisten) => {
      if (ended) unlisten();
      else end = unlisten;
    });
    return () => {
      ended = true;
      end?.();
    };
  }, [key]);
}

/** A number that grows by one each time useChanged fires for `topics`. */
export function useChangeCount(topics: ChangeTopic[]): number {
  const [count, setCount] = useState(0);
  useChanged(topics, () => setCount((n) => n + 1));
  return count;
}
