import { BlockNoteEditor } from "@blocknote/core";
import { describe, expect, it } from "vitest";
import { writesBackAsRead } from "./NoteEditor";

// What a note goes through: its markdown into blocks and the blocks back out.
function roundTrip(markdown: string): string {
  const editor = BlockNoteEditor.create();
  return editor.blocksToMarkdownLossy(editor.tryParseMarkdownToBlocks(markdown));
}

// [what, the file, what the editor writes back]. Most forms survive exactly;
// where the kit writes its own spelling, that spelling is the one that then
// survives (the editor compares with its own output, so opening never saves).
const samples: [string, string, string][] = [
  ["headings", "# One\n\n## Two\n\n### Three\n", "# One\n\n## Two\n\n### Three\n"],
  ["paragraphs", "First line.\n\nSecond paragraph.\n", "First line.\n\nSecond paragraph.\n"],
  ["bullets", "* apples\n* pears\n", "* apples\n* pears\n"],
  ["bullets written with dashes", "- apples\n- pears\n", "* apples\n* pears\n"],
  ["numbers", "1. first\n2. second\n", "1. first\n2. second\n"],
  ["checklist", "* [ ] open\n* [x] done\n", "* [ ] open\n* [x] done\n"],
  ["code with a language", "```ts\nlet a = 1;\n```\n", "```ts\nlet a = 1;\n```\n"],
  ["code without a language", "```\nlet a = 1;\n```\n", "```text\nlet a = 1;\n```\n"],
  ["link", "See [the bank](https://example.com).\n", "See [the bank](https://example.com).\n"],
  ["emoji", "Paid 🎉 at café ☕\n", "Paid 🎉 at café ☕\n"],
  ["emphasis", "Some **bold** and *italic*.\n", "Some **bold** and *italic*.\n"],
];

describe("markdown through the block editor", () => {
  it.each(samples)("%s", (_, file, written) => {
    const once = roundTrip(file);
    expect(once).toBe(written);
    // What the editor wrote opens and saves unchanged.
    expect(roundTrip(once)).toBe(once);
  });
});

// What the blocks cannot hold as it was: a note holding any of these is kept
// beside itself before the editor first writes it.
const lost: [string, string][] = [
  ["front matter", "---\ntitle: Plan\ntags: [a, b]\n---\n\n# Plan\n"],
  ["a comment", "# Plan\n\n<!-- private -->\n\nText.\n"],
  ["inline HTML", "Press <kbd>Ctrl</kbd>.\n"],
  ["table alignment", "| a | b |\n|:--|--:|\n| 1 | 2 |\n"],
  ["a script link", "[run](javascript:alert(1))\n"],
  ["line ends of another system", "# Plan\r\n\r\nText.\r\n"],
];

describe("which notes the editor writes back as they were read", () => {
  it.each(samples.filter(([, file, written]) => file === written))("%s: as read", (_, file) => {
    expect(writesBackAsRead(file, roundTrip(file))).toBe(true);
  });
  it.each(lost)("%s: not as read", (_, file) => {
    expect(writesBackAsRead(file, roundTrip(file))).toBe(false);
  });
  it("a new note, and one without its last line end, as read", () => {
    expect(writesBackAsRead("# Plan\n", roundTrip("# Plan\n"))).toBe(true);
    expect(writesBackAsRead("# Plan\n\nText.", roundTrip("# Plan\n\nText."))).toBe(true);
  });
});
