// The theme preference: system, light or dark, kept in local storage under
// "quillomere.theme" and applied to the root element's data-theme attribute
// (absent for system, so the style sheet follows the system's colour scheme).
// The resolved theme is the concrete light or dark that parts needing one
// (the note editor's kit) are given; for system it follows the media query
// live.
import { useCallback, useLayoutEffect, useState, useSyncExternalStore } from "react";

export type ThemePreference = "system" | "light" | "dark";
export type ResolvedTheme = "light" | "dark";

export const THEME_KEY = "quillomere.theme";
const DARK_QUERY = "(prefers-color-scheme: dark)";

/** The stored preference; anything else, a missing value or an unreadable store gives "system". */
export function readTheme(): ThemePreference {
  try {
    const stored = window.localStorage.getItem(THEME_KEY);
    if (stored === "light" || stored === "dark" || stored === "system") return stored;
  } catch {
    // An unreadable store counts as no choice.
  }
  return "system";
}

/** Sets or removes data-theme and writes the preference back; a failed write is ignored. */
export function applyTheme(preference: ThemePreference): void {
  const root = document.documentElement;
  if (preference === "system") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", preference);
  try {
    window.localStorage.setItem(THEME_KEY, preference);
  } catch {
    // The preference then lasts only as long as the page.
  }
}

export function nextTheme(preference: ThemePreference): ThemePreference {
  return preference === "system" ? "light" : preference === "light" ? "dark" : "system";
}

function darkQuery(): MediaQueryList | null {
  try {
    return typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : null;
  } catch {
    return null;
  }
}

function subscribeToScheme(change: () => void): () => void {
  const query = darkQuery();
  if (!query) return () => {};
  query.addEventListener("change", change);
  return () => query.removeEventListener("change", change);
}

const systemIsDark = () => darkQuery()?.matches ?? false;

export interface Theme {
  preference: ThemePreference;
  resolved: ResolvedTheme;
  cycle: () => void;
}

export function useTheme(): Theme {
  const [preference, setPreference] = useState(readTheme);
  // Applied before the browser paints, at start-up too.
  useLayoutEffect(() => applyTheme(preference), [preference]);
  const dark = useSyncExternalStore(subscribeToScheme, systemIsDark, () => false);
  const cycle = useCallback(() => setPreference(nextTheme), []);
  const resolved: ResolvedTheme = preference === "system" ? (dark ? "dark" : "light") : preference;
  return { preference, resolved, cycle };
}
