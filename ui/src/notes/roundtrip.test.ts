import { BlockNoteEditor } from "@blocknote/core";
import { describe, expect, it } from "vitest";
import { writesBackAsRead } from "./NoteEditor";
import { asLines, wouldChange, writtenBack } from "./spelling";

// What a note goes through: its markdown into blocks and the blocks back out,
// in the note's own spelling.
const editor = BlockNoteEditor.create();
const read = (markdown: string) => editor.blocksToMarkdownLossy(editor.tryParseMarkdownToBlocks(markdown));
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
    "a long line joined to the next",
    "A line that goes on for longer than forty characters\nand the next.\n",
    ["the line “A line that goes on for longer than…”", "the line “and the next.”"],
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
