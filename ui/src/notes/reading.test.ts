// What the kit is given to read of a note: its lines, a list item's wrapped
// lines joined to the item by a break the kit keeps inside it.
import { describe, expect, it } from "vitest";
import { breakMarkOf, forKit } from "./reading";

describe("forKit", () => {
  it.each([
    ["a wrapped item, its line under its text", "- a\n  b\n- c\n", "- a<br>b\n- c\n"],
    ["a wrapped item, its line at the start", "- a\nb\n", "- a<br>b\n"],
    ["CRLF lines", "1. a\r\n   b\r\n", "1. a<br>b\n"],
    ["a backslash break", "- a\\\n  b\n", "- a<br>b\n"],
    ["a break of two spaces", "- a  \n  b\n", "- a<br>b\n"],
    ["a code span open at the line's end", "- `a\n  b` c\n", "- `a b` c\n"],
    ["an item after a blank line", "- a\n\n  b\n", "- a\n\n  b\n"],
    ["the next item", "- a\n  - b\n", "- a\n  - b\n"],
    ["a heading", "- a\n# b\n", "- a\n# b\n"],
    ["a fence's lines", "```\n- a\n  b\n```\n", "```\n- a\n  b\n```\n"],
    ["a paragraph, which the kit reads itself", "a\nb\n", "a\nb\n"],
  ])("%s", (_, file, given) => {
    expect(forKit(file)).toBe(given);
  });
});

describe("breakMarkOf", () => {
  it.each([
    ["a", ""],
    ["a\\", "\\"],
    ["a\\\\", ""],
    ["a  ", "  "],
    ["a   ", "   "],
    ["a ", ""],
  ])("%j ends with %j", (line, mark) => {
    expect(breakMarkOf(line)).toBe(mark);
  });
});
