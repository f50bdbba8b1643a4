import { describe, expect, it } from "vitest";
import {
  charCount,
  compareBy,
  descriptionKey,
  fitText,
  matchesSearch,
  nameMatches,
  phraseCount,
  suggestPhrase,
  toggleSort,
  trimmedCount,
} from "./phrases";

describe("descriptionKey", () => {
  it.each([
    ["  Corner   GROCER\t22 ", "corner grocer 22"],
    ["", ""],
    ["   ", ""],
  ])("%j gives %j", (text, key) => expect(descriptionKey(text)).toBe(key));
});

describe("suggestPhrase", () => {
  it.each<[string, (string | null)[], string, string]>([
    ["the longest shared run without digits", ["CORNER GROCER 22 HIGH STREET", "Corner Grocer 41"], "", "CORNER GROCER"],
    ["the search when every description holds it", ["CORNER GROCER 22 HIGH STREET", "Corner Grocer 41"], "grocer", "grocer"],
    ["the runs when one description lacks the search", ["CORNER GROCER", "Corner Grocer 41"], "high", "CORNER GROCER"],
    ["nothing from blank descriptions", [null, "  "], "x", ""],
    ["nothing when every word holds a digit", ["A1 B2", "A1 B2"], "", ""],
    ["the earlier of two equally long runs", ["abc 1 xyz", "abc xyz"], "", "abc"],
    ["a long search cut to 60", ["x".repeat(70)], "x".repeat(70), "x".repeat(60)],
    ["no run of 61 or more", ["a".repeat(61)], "", ""],
  ])("%s", (_, descriptions, typed, phrase) => {
    expect(suggestPhrase(descriptions, typed)).toBe(phrase);
  });
});

describe("limits counted as the core counts", () => {
  it("counts code points, not UTF-16 units", () => {
    expect("😀".length).toBe(2);
    expect(charCount("😀")).toBe(1);
    expect(charCount("Café")).toBe(4);
  });

  it.each<[string, string, number, (t: string) => number, string]>([
    ["within the limit", "Food", 40, trimmedCount, "Food"],
    ["40 emoji fit a 40 limit", "😀".repeat(40), 40, trimmedCount, "😀".repeat(40)],
    ["41 emoji are cut to 40", "😀".repeat(41), 40, trimmedCount, "😀".repeat(40)],
    ["surrounding spaces do not count", `  ${"a".repeat(40)}  `, 40, trimmedCount, `  ${"a".repeat(40)}  `],
    ["runs of spaces in a phrase count once", `${"a".repeat(30)}     ${"b".repeat(29)}`, 60, phraseCount, `${"a".repeat(30)}     ${"b".repeat(29)}`],
    ["a phrase one over is cut", "a".repeat(61), 60, phraseCount, "a".repeat(60)],
  ])("%s", (_, text, limit, measure, fitted) => {
    expect(fitText(text, limit, measure)).toBe(fitted);
  });
});

describe("matching and sorting", () => {
  it.each<[string, string, boolean]>([
    ["Groceries", "", true],
    ["Groceries", "  ROC ", true],
    ["Groceries", "food", false],
  ])("nameMatches(%j, %j) is %s", (name, q, ok) => expect(nameMatches(name, q)).toBe(ok));

  it("matchesSearch skips missing texts", () => {
    expect(matchesSearch("gro", null, undefined, "Grocer")).toBe(true);
    expect(matchesSearch("gro", null)).toBe(false);
    expect(matchesSearch(" ", null)).toBe(true);
  });

  it("toggleSort flips the same key and starts another ascending", () => {
    expect(toggleSort({ key: "name", descending: false }, "name")).toEqual({ key: "name", descending: true });
    expect(toggleSort({ key: "name", descending: true }, "shared")).toEqual({ key: "shared", descending: false });
  });

  it.each<[boolean, (string | null)[]]>([
    [false, ["item 9", "Item 10", null]],
    [true, ["Item 10", "item 9", null]],
  ])("compareBy descending %s keeps empty values last", (descending, sorted) => {
    const rows = [{ n: null }, { n: "Item 10" }, { n: "item 9" }];
    expect([...rows].sort(compareBy((r) => r.n, descending)).map((r) => r.n)).toEqual(sorted);
  });

  it("compareBy reads flags and counts as numbers", () => {
    const rows = [{ v: true }, { v: false }];
    expect([...rows].sort(compareBy((r) => r.v, false)).map((r) => r.v)).toEqual([false, true]);
  });
});
