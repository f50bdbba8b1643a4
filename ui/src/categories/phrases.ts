// What the category and shared-as screens share as plain functions: the key
// of a description (the core's description key), the phrase offered from the
// chosen transactions, name and text matching, the sort of a managed list,
// and the length limits counted as the core counts them.

/** Category names, as the core limits them (after trimming). */
export const MAX_CATEGORY_NAME = 40;
/** Rule phrases (after tidying) and nicknames (after trimming). */
export const MAX_PHRASE = 60;
export const MAX_NICKNAME = 60;

const WHITE = /\s+/u;

/** The words of a text, split at every run of white space. */
const words = (text: string): string[] => text.split(WHITE).filter((w) => w !== "");

/** The text trimmed, its words joined by single spaces: a phrase as the core tidies it. */
export const tidyPhrase = (text: string): string => words(text).join(" ");

export const descriptionKey = (text: string): string => tidyPhrase(text).toLowerCase();

/**
 * Characters as the core counts them: Unicode code points, not the UTF-16
 * units a browser's maxLength counts (an emoji is one character, not two).
 */
export const charCount = (text: string): number => [...text].length;

/** How each limited input is measured before it is compared with its limit. */
export const trimmedCount = (text: string) => charCount(text.trim());
export const phraseCount = (text: string) => charCount(tidyPhrase(text));

/**
 * The typed text when it is within the limit as measured, else the longest
 * beginning of it that is: so a paste over the limit is cut, never refused
 * whole, and spaces the core drops never count against the person.
 */
export function fitText(text: string, limit: number, measure: (t: string) => number): string {
  if (measure(text) <= limit) return text;
  const points = [...text];
  let end = points.length;
  while (end > 0 && measure(points.slice(0, end).join("")) > limit) end -= 1;
  return points.slice(0, end).join("");
}

export function nameMatches(name: string, query: string): boolean {
  const q = query.trim().toLowerCase();
  return q === "" || name.toLowerCase().includes(q);
}

export function matchesSearch(query: string, ...texts: (string | null | undefined)[]): boolean {
  const q = query.trim().toLowerCase();
  if (q === "") return true;
  return texts.some((t) => t !== null && t !== undefined && t.toLowerCase().includes(q));
}

/** The phrase offered when a dialog opens: the search when every description holds it, else the longest run of words without digits that all hold. */
export function suggestPhrase(descriptions: readonly (string | null)[], typed: string): string {
  const keys = descriptions.map((d) => descriptionKey(d ?? "")).filter((k) => k !== "");
  if (keys.length === 0) return "";
  const search = tidyPhrase(typed);
  if (search !== "" && keys.every((k) => k.includes(search.toLowerCase()))) return [...search].slice(0, MAX_PHRASE).join("");
  const first = descriptions.find((d) => d !== null && d.trim() !== "");
  if (!first) return "";
  const parts = words(first);
  let best = "";
  for (let start = 0; start < parts.length; start += 1) {
    let run = "";
    for (let end = start; end < parts.length; end += 1) {
      if (/\d/.test(parts[end])) break;
      const next = run === "" ? parts[end] : `${run} ${parts[end]}`;
      const key = next.toLowerCase();
      if (charCount(next) > MAX_PHRASE || !keys.every((k) => k.includes(key))) break;
      run = next;
      if (charCount(run) > charCount(best)) best = run;
    }
  }
  return best;
}

export interface ListSort {
  key: string;
  descending: boolean;
}

export function toggleSort(sort: ListSort, key: string): ListSort {
  return sort.key === key ? { key, descending: !sort.descending } : { key, descending: false };
}

const collator = new Intl.Collator(undefined, { sensitivity: "base", numeric: true });

type Value = string | number | boolean | null | undefined;

/** A comparison by one value: empty values last whatever the direction, texts by the locale, the rest as numbers. */
export function compareBy<T>(valueOf: (row: T) => Value, descending: boolean): (a: T, b: T) => number {
  return (a, b) => {
    const x = valueOf(a);
    const y = valueOf(b);
    const xEmpty = x === null || x === undefined || x === "";
    const yEmpty = y === null || y === undefined || y === "";
    if (xEmpty || yEmpty) return xEmpty === yEmpty ? 0 : xEmpty ? 1 : -1;
    const d = typeof x === "string" && typeof y === "string" ? collator.compare(x, y) : Number(x) - Number(y);
    return descending ? -d : d;
  };
}
