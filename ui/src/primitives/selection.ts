// Choosing rows of a list: the chosen set, the actions offered for n rows, and
// which rows a right-click acts on.
import { useCallback, useMemo, useState } from "react";
import type { MenuItem } from "./menus";

export interface Selection {
  /** How many shown keys are chosen. */
  chosen: number;
  /** Keys are shown and all of them are chosen. */
  all: boolean;
  /** Some, but not all, shown keys are chosen. */
  some: boolean;
  /** The chosen shown keys, in the shown order. */
  keys: string[];
  isSelected: (key: string) => boolean;
  toggle: (key: string) => void;
  selectAll: () => void;
  clear: () => void;
  replace: (keys: readonly string[]) => void;
}

/**
 * The chosen rows among the `shown` keys. A chosen key that is filtered out
 * stays chosen but counts nowhere; a change of `resetKey` empties the set.
 */
export function useSelection(shown: readonly string[], resetKey: string = ""): Selection {
  const [state, setState] = useState<{ resetKey: string; set: ReadonlySet<string> }>({ resetKey, set: new Set() });
  let set = state.set;
  if (state.resetKey !== resetKey) {
    set = new Set();
    setState({ resetKey, set });
  }
  const update = useCallback(
    (change: (set: Set<string>) => void) =>
      setState((s) => {
        const next = new Set(s.set);
        change(next);
        return { resetKey: s.resetKey, set: next };
      }),
    [],
  );
  // Nothing chosen is the usual case, and a long list need not be walked to find it.
  const keys = useMemo(() => (set.size === 0 ? [] : shown.filter((k) => set.has(k))), [shown, set]);
  return {
    chosen: keys.length,
    all: shown.length > 0 && keys.length === shown.length,
    some: keys.length > 0 && keys.length < shown.length,
    keys,
    isSelected: (key) => set.has(key),
    toggle: (key) => update((s) => (s.has(key) ? s.delete(key) : s.add(key))),
    selectAll: () => update((s) => shown.forEach((k) => s.add(k))),
    clear: () => update((s) => s.clear()),
    replace: (given) =>
      setState((s) => ({ resetKey: s.resetKey, set: new Set(given) })),
  };
}

export interface ActionSpec {
  /** May hold "{n}". */
  label: string;
  /** Used instead of `label` when n is 1. */
  one?: string;
  /** Works on one row only. */
  single?: boolean;
  /** A reason that disables the action. */
  muted?: string;
  tone?: "danger";
  separated?: boolean;
  onSelect: () => void;
}

/** The menu entries for n rows; empty specs are dropped. */
export function bulkActions(specs: readonly (ActionSpec | null | undefined | false)[], n: number): MenuItem[] {
  const items: MenuItem[] = [];
  for (const action of specs) {
    if (!action) continue;
    const reason = action.single && n > 1 ? "one at a time" : action.muted;
    const text = (n === 1 && action.one !== undefined ? action.one : action.label).replaceAll("{n}", String(n));
    items.push({
      label: reason ? `${text} (${reason})` : text,
      disabled: !!reason,
      onSelect: action.onSelect,
      tone: action.tone,
      separated: action.separated,
    });
  }
  return items;
}

/**
 * Which rows a right-click on `key` acts on, and the selection to put in place
 * (null to keep it): a chosen row acts with all chosen rows; any other row
 * acts alone and becomes the selection.
 */
export function rightClickKeys(key: string, chosen: readonly string[]): [acts: string[], replace: string[] | null] {
  if (chosen.includes(key)) return [[...chosen], null];
  return [[key], [key]];
}
