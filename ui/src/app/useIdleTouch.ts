// The idle signal: while the records are open, the person's pointer, keys,
// wheel and focus tell the core they are still here, at most once per
// 20,000 ms, so auto-lock counts from their last real activity. Each
// activation starts afresh, so unlocking always sends one signal at once.
import { useEffect } from "react";
import { api } from "../commands";

/** The least time between two signals of one activation. */
export const IDLE_TOUCH_MS = 20_000;
const WATCHED = ["pointerdown", "keydown", "wheel", "focus"] as const;

export function useIdleTouch(active: boolean): void {
  useEffect(() => {
    if (!active) return;
    let last: number | null = null;
    const touch = () => {
      const now = Date.now();
      if (last !== null && now - last < IDLE_TOUCH_MS) return;
      last = now;
      api.idle_touch().catch(() => {});
    };
    touch();
    for (const name of WATCHED) window.addEventListener(name, touch, { passive: true });
    return () => {
      for (const name of WATCHED) window.removeEventListener(name, touch);
    };
  }, [active]);
}
