// The page's one error, as every Dialog reads it. `showError` stores a text
// with a sequence number one higher than the last, so a dialog can tell an
// error raised while it was open from one raised before. The locked sentence
// is never stored: while the vault is locked the unlock screen says so.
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
}

export const ErrorContext = createContext<ErrorContextValue>({ error: null, dismiss: () => {} });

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
  return useMemo(() => ({ error, dismiss, showError, reportError }), [error, dismiss, showError, reportError]);
}
