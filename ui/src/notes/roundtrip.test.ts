import { BlockNoteEditor } from "@blocknote/core";
import { describe, expect, it } from "vitest";
import { writesBackAsRead } from "./NoteEditor";
import { asLines, noteBlocks } from "./reading";
import { inSpelling, spellingOf, wouldChange, writtenBack } from "./spelling";

// What a note goes through: its markdown into blocks and the blocks back out,
// in the note's own spelling.
const editor = BlockNoteEditor.create();
const read = (markdown: string) => editor.blocksToMarkdownLossy(noteBlocks(editor, markdown));
const roundTrip = (file: string) => writtenBack(file, read);

// [what, the file, what the editor writes back]. Notes come back in their own
// spelling; where a note mixes two spellings of one thing, the first it uses
// is the one it is written in.
const samples: [string, string, string][] = [
  ["headings", "# One\n\n## Two\n\n### Three\n", "# One\n\n## Two\n\n### Three\n"],
  ["paragraphs", "First line.\n\nSecond paragraph.\n", "First line.\n\nSecond paragraph.\n"],
  ["bullets", "* apples\n* pears\n", "* apples\n* pears\n"],
  ["bullets written with dashes", "- apples\n- pears\n", "- apples\n- pears\n"],
  ["bullets written with pluses, nested", "+ apples\n  + green\n+ pears\n", "+ apples\n  + green\n+ pears\n"],
  ["numbers", "1. first\n2. second\n", "1. first\n2. second\n"],
  ["checklist", "* [ ] open\n* [x] done\n", "* [ ] open\n* [x] done\n"],
  ["checklist written with dashes", "- [ ] open\n- [x] done\n", "- [ ] open\n- [x] done\n"],
  ["code with a language", "```ts\nlet a = 1;\n```\n", "```ts\nlet a = 1;\n```\n"],
  ["code without a language", "```\nlet a = 1;\n```\n", "```\nlet a = 1;\n```\n"],
  ["code fenced with tildes", "~~~\nlet a = 1;\n~~~\n", "~~~\nlet a = 1;\n~~~\n"],
  ["code said to be text", "```text\nlet a = 1;\n```\n", "```text\nlet a = 1;\n```\n"],
  ["link", "See [the bank](https://example.com).\n", "See [the bank](https://example.com).\n"],
  ["emoji", "Paid 🎉 at café ☕\n", "Paid 🎉 at café ☕\n"],
  ["emphasis", "Some **bold** and *italic*.\n", "Some **bold** and *italic*.\n"],
  ["emphasis with underscores", "Some __bold__ and _italic_, ___both___.\n", "Some __bold__ and _italic_, ___both___.\n"],
  ["underscores beside literal stars and code", "2*3*4 is __six__, `a**b**`.\n", "2*3*4 is __six__, `a**b**`.\n"],
  ["emphasis beside a literal underscore", "Some _soft_ words.\n\nA *snake_case* name.\n", "Some _soft_ words.\n\nA *snake_case* name.\n"],
  ["two spellings of bold", "Mixed __b__ and **c**.\n", "Mixed __b__ and __c__.\n"],
  ["a rule of dashes", "Above.\n\n---\n\nBelow.\n", "Above.\n\n---\n\nBelow.\n"],
  ["CRLF line ends", "# Plan\r\n\r\n- milk\r\n- eggs\r\n\r\nText.\r\n", "# Plan\r\n\r\n- milk\r\n- eggs\r\n\r\nText.\r\n"],
  ["no last line end", "# Plan\n\nText.", "# Plan\n\nText."],
  [
    "a note written elsewhere",
    "# Trip\r\n\r\n- passport\r\n  - [x] renewed\r\n- __tickets__ and _cash_\r\n\r\n```\r\nbooking: 4821\r\n```\r\n\r\n---\r\n\r\nEnd.\r\n",
    "# Trip\r\n\r\n- passport\r\n  - [x] renewed\r\n- __tickets__ and _cash_\r\n\r\n```\r\nbooking: 4821\r\n```\r\n\r\n---\r\n\r\nEnd.\r\n",
  ],
];

// Paragraphs wrapped by hand, as other editors and people do: each comes back
// with its lines broken where they were, as [what, the file, what the editor
// writes back when that is not the file, and so keeps a copy of]. A wrapped
// line that would start a block of its own reads so to the kit too, unless the
// note escaped it; where it did, the escape is kept.
const wrapped: [string, string, string?][] = [
  ["a paragraph over three lines", "One line\nand the next\nand a third.\n"],
  ["two lines with CRLF", "First line\r\nsecond line\r\n"],
  ["two lines with CR", "First line\rsecond line\r"],
  ["a list item, its line under its text", "- item one\n  wrapped here\n- two\n"],
  ["a list item, its line at the start", "- item one\nwrapped here\n- two\n"],
  ["numbered and nested items", "1. first\n   wrapped\n2. second\n   - inner\n     wrapped\n"],
  ["a checklist item", "- [ ] call the\n  bank\n"],
  ["a checklist item, its line under its text", "- [x] call the\n      bank\n- [ ] and the\n      shop\n"],
  ["a quote", "> quoted line\n> and more\n"],
  ["a quote, its lines without the marker", "> quoted line\nand more\n"],
  ["a line starting with “#” but no heading", "Invoice\n#42 is paid.\n"],
  ["a line starting with an escaped “-”", "Total\n\\- 40 for fees\n"],
  ["a line starting with an escaped “1.”", "Paid on\n1\\. March\n"],
  ["a line starting with an escaped “#”", "See issue\n\\# 4 of the form\n"],
  ["breaks of two spaces", "Line one  \nline two\n"],
  ["breaks of a backslash", "Line one\\\nline two\n"],
  ["emphasis and a link across a line", "Some __bold\nacross__ and a [link\nacross](https://example.com) _it\nhere_.\n"],
  ["a note written elsewhere", "# Trip\r\n\r\nWe leave on\r\nFriday.\r\n\r\n- pack the\r\n  bags\r\n"],
  // The kit reads a "2." line as a list, so the note's paragraph is two blocks.
  ["a line starting with “2.”", "We owe\n2. the bank\n", "We owe\n\n2. the bank\n"],
  // The first wrapped line of a quote says how the note wraps its quotes.
  ["a quote's last line without its marker", "> quoted line\n> and more\nand the last.\n", "> quoted line\n> and more\n> and the last.\n"],
];

describe("hard-wrapped notes through the block editor", () => {
  it.each(wrapped)("%s", (_, file, written = file) => {
    const once = roundTrip(file);
    expect(once).toBe(written);
    expect(roundTrip(once)).toBe(once);
  });

  it.each(wrapped)("%s: shown without a space at the start of a wrapped line", (_, file) => {
    const texts = (content: unknown): string[] =>
      Array.isArray(content) ? content.flatMap((c: { text?: string; content?: unknown }) => [c.text ?? "", ...texts(c.content)]) : [];
    const all = (blocks: { content?: unknown; children: unknown[] }[]): string[] =>
      blocks.flatMap((b) => [...texts(b.content), ...all(b.children as typeof blocks)]);
    const shown = all(noteBlocks(editor, file)).join("");
    expect(shown).not.toMatch(/\n /);
    expect(shown).not.toMatch(/^ /);
  });

  // Line breaks typed in the editor, written where the note breaks its lines
  // softly: a line that would start a block is escaped where the kit reads the
  // escape, and keeps the kit's "\\" where it does not.
  it.each([
    ["a line break", "a\\\nb\n", "a\nb\n"],
    ["before “- x”", "a\\\n- x\n", "a\n\\- x\n"],
    ["before “# x”", "a\\\n# x\n", "a\n\\# x\n"],
    ["before “3. x”", "a\\\n3. x\n", "a\n3\\. x\n"],
    ["before “==”", "a\\\n==\n", "a\\\n==\n"],
    ["in a list item", "* a\\\nb\n* c\n", "- a\n  b\n- c\n"],
  ])("%s", (_, kit, written) => {
    expect(inSpelling(kit, spellingOf("- one\n  wrapped\n"), read)).toBe(written);
  });
});

describe("markdown through the block editor", () => {
  it.each(samples)("%s", (_, file, written) => {
    const once = roundTrip(file);
    expect(once).toBe(written);
    // What the editor wrote opens and saves unchanged.
    expect(roundTrip(once)).toBe(once);
  });

  it("reads CRLF lines as lines: a list stays a list", () => {
    const blocks = editor.tryParseMarkdownToBlocks(asLines("- milk\r\n- eggs\r\n"));
    expect(blocks.map((b) => [b.type, b.content])).toEqual([
      ["bulletListItem", [{ type: "text", text: "milk", styles: {} }]],
      ["bulletListItem", [{ type: "text", text: "eggs", styles: {} }]],
    ]);
  });
});

// What the blocks cannot hold as it was, and what the person is told would
// have changed: a note holding any of these is kept beside itself before the
// editor first writes it.
const lost: [string, string, string[]][] = [
  ["front matter", "---\ntitle: Plan\ntags: [a, b]\n---\n\n# Plan\n", ["the front matter"]],
  ["a comment", "# Plan\n\n<!-- private -->\n\nText.\n", ["a comment"]],
  ["inline HTML", "Press <kbd>Ctrl</kbd>.\n", ["HTML"]],
  ["table alignment", "| a | b |\n|:--|--:|\n| 1 | 2 |\n", ["a table's spacing", "table alignment"]],
  ["a script link", "[run](javascript:alert(1))\n", ["the line “[run](javascript:alert(1))”"]],
  ["two kinds of line ends", "# Plan\r\n\nText.\n", ["the line ends"]],
  ["a heading underlined", "Plan\n====\n\nText.\n", ["the line “Plan”", "the line “====”"]],
  [
    "a long heading underlined",
    "A heading that goes on for longer than forty characters\n====\n",
    ["the line “A heading that goes on for longer than…”", "the line “====”"],
  ],
  ["a loose list", "- a\n\n- b\n", ["blank lines"]],
];

describe("which notes the editor writes back as they were read", () => {
  it.each(samples.filter(([, file, written]) => file === written))("%s: as read", (_, file) => {
    expect(writesBackAsRead(file, roundTrip(file))).toBe(true);
  });
  it.each(lost)("%s: not as read, and named", (_, file, named) => {
    const written = roundTrip(file);
    expect(writesBackAsRead(file, written)).toBe(false);
    expect(wouldChange(file, written)).toEqual(named);
  });
  it("a new note, and one with white space after its last line, as read", () => {
    expect(writesBackAsRead("# Plan\n", roundTrip("# Plan\n"))).toBe(true);
    expect(writesBackAsRead("# Plan\n\nText.  \n\n", roundTrip("# Plan\n\nText.  \n\n"))).toBe(true);
  });
});
