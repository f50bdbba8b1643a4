// The theme preference: read from local storage, applied to the root element,
// cycled by the person, and resolved against the system's colour scheme.
import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { THEME_KEY, useTheme } from "./theme";

type Listener = () => void;

/** A stand-in for the "(prefers-color-scheme: dark)" query whose answer the test changes. */
function systemScheme(dark: boolean) {
  const listeners = new Set<Listener>();
  const query = {
    get matches() {
      return dark;
    },
    media: "(prefers-color-scheme: dark)",
    addEventListener: (_: string, l: Listener) => listeners.add(l),
    removeEventListener: (_: string, l: Listener) => listeners.delete(l),
  };
  const matchMedia = vi.fn((media: string) => {
    expect(media).toBe("(prefers-color-scheme: dark)");
    return query as unknown as MediaQueryList;
  });
  Object.defineProperty(window, "matchMedia", { value: matchMedia, configurable: true });
  return {
    set(next: boolean) {
      dark = next;
      listeners.forEach((l) => l());
    },
  };
}

afterEach(() => {
  Reflect.deleteProperty(window, "matchMedia");
  vi.restoreAllMocks();
});

describe("useTheme", () => {
  it.each<[string | null, string]>([
    ["light", "light"],
    ["dark", "dark"],
    ["system", "system"],
    ["sepia", "system"],
    [null, "system"],
  ])("a stored %j is taken as %s and written back", (stored, preference) => {
    systemScheme(false);
    if (stored !== null) localStorage.setItem(THEME_KEY, stored);
    const { result } = renderHook(() => useTheme());
    expect(result.current.preference).toBe(preference);
    expect(localStorage.getItem(THEME_KEY)).toBe(preference);
    expect(document.documentElement.getAttribute("data-theme")).toBe(preference === "system" ? null : preference);
  });

  it("cycles system, light, dark and back, setting and removing data-theme", () => {
    systemScheme(false);
    const { result } = renderHook(() => useTheme());
    const seen: [string, string | null, string | null][] = [];
    for (let i = 0; i < 3; i++) {
      act(() => result.current.cycle());
      seen.push([
        result.current.preference,
        document.documentElement.getAttribute("data-theme"),
        localStorage.getItem(THEME_KEY),
      ]);
    }
    expect(seen).toEqual([
      ["light", "light", "light"],
      ["dark", "dark", "dark"],
      ["system", null, "system"],
    ]);
  });

  it("for system follows the dark-scheme query live; a forced theme ignores it", () => {
    const scheme = systemScheme(true);
    const { result } = renderHook(() => useTheme());
    expect(result.current.resolved).toBe("dark");
    act(() => scheme.set(false));
    expect(result.current.resolved).toBe("light");
    act(() => result.current.cycle());
    act(() => scheme.set(true));
    expect(result.current).toMatchObject({ preference: "light", resolved: "light" });
    act(() => result.current.cycle());
    act(() => scheme.set(false));
    expect(result.current).toMatchObject({ preference: "dark", resolved: "dark" });
  });

  it("without the media query the system theme resolves to light", () => {
    const { result } = renderHook(() => useTheme());
    expect(result.current).toMatchObject({ preference: "system", resolved: "light" });
  });

  it("an unreadable or unwritable store means system and nothing breaks", () => {
    systemScheme(false);
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    const { result } = renderHook(() => useTheme());
    expect(result.current.preference).toBe("system");
    act(() => result.current.cycle());
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
  });
});
