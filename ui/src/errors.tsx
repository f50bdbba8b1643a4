// The page's one error, as every Dialog reads it. `showError` stores a text
// with a sequence number one higher than the last, so a dialog can tell an
// error raised while it was open from one raised before, and an action can
// clear the error its last try raised when it is tried again or succeeds
// (`mark` after raising it, then `clear`): an error never outlives what it
// was about. The
// locked sentence is never stored: while the vault is locked the unlock
// screen says so.
import { createContext, useCallback, useMemo, useRef, useState } from "react";
import { errorText, LOCKED_SENTENCE } from "./sentences";

export interface ShownError {
  message: string;
  /** One higher for every error set since the page loaded. */
  at: number;
}

export interface ErrorContextValue {
  error: ShownError | null;
  dismiss: () => void;
  /** The sequence number of the last error set so far. */
  mark: () => number;
  /** Clears the shown error when it is the one numbered `at`; a later one stays. */
  clear: (at: number) => void;
}

export const ErrorContext = createContext<ErrorContextValue>({
  error: null,
  dismiss: () => {},
  mark: () => 0,
  clear: () => {},
});

/** An error route: any error value, shown as its sentence. */
export type ReportError = (error: unknown) => void;

export interface ErrorRoute extends ErrorContextValue {
  /** Stores a text as the error (a new one replaces the shown one); null clears it. */
  showError: (message: string | null) => void;
  /** Turns any error value into its sentence and shows it. */
  reportError: ReportError;
}

export function useErrorRoute(): ErrorRoute {
  const [error, setError] = useState<ShownError | null>(null);
  const last = useRef(0);
  const showError = useCallback((message: string | null) => {
    if (message === null) {
      setError(null);
      return;
    }
    if (message === LOCKED_SENTENCE) return;
    last.current += 1;
    setError({ message, at: last.current });
  }, []);
  const reportError = useCallback((e: unknown) => showError(errorText(e)), [showError]);
  const dismiss = useCallback(() => setError(null), []);
  const mark = useCallback(() => last.current, []);
  const clear = useCallback((at: number) => setError((shown) => (shown !== null && shown.at === at ? null : shown)), []);
  return useMemo(
    () => ({ error, dismiss, mark, clear, showError, reportError }),
    [error, dismiss, mark, clear, showError, reportError],
  );
}
