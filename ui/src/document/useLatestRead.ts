// A read that runs again whenever its key changes and hands on only the
// answer of the latest run: an older answer, or one arriving after the
// component is gone, is dropped. Runs on the UI thread only.
import { useEffect, useRef } from "react";

/** The answer of the latest call only; older answers and answers after unmounting are dropped. */
export function useLatestRead<T>(read: () => Promise<T>, key: number, onValue: (value: T) => void, onFailure: (e: unknown) => void, onSettled?: () => void) {
  const latest = useRef({ onValue, onFailure, onSettled, read });
  latest.current = { onValue, onFailure, onSettled, read };
  useEffect(() => {
    let current = true;
    latest.current.read().then(
      (value) => current && latest.current.onValue(value),
      (error) => current && latest.current.onFailure(error),
    ).finally(() => current && latest.current.onSettled?.());
    return () => {
      current = false;
    };
  }, [key]);
}
