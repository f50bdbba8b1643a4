// How a note's file is read into the editor kit's blocks. The kit reads
// markdown as LF lines, and it reads a line broken inside a paragraph (a soft
// break, as text hard-wrapped in another editor has, or a hard break) as a
// line break followed by a space, which the editor would show at the start of
// every wrapped line. It reads a list item's wrapped line as a paragraph of
// its own. So the note is given to the kit as its lines, a list item's
// wrapped lines joined to the item by a break the kit keeps inside the item,
// and the space after every line break is taken out of what the kit read.
//
// A wrapped line is one that continues the text above it: not blank, and not
// the start of a block of its own, by the tests the kit's reader uses
// (`startsBlock`).

/** A note read as its lines: every CRLF or lone CR becomes LF, as the editor kit reads only LF. */
export function asLines(file: string): string {
  return file.replace(/\r\n?/g, "\n");
}

/** A list item's line: its indent, marker and the spaces after it, an optional checkbox, and its text. */
export const LIST_ITEM = /^(\s*)([-*+]|\d+[.)])(\s+)(\[[ xX]\] )?(.*)$/;
const HEADING = /^ {0,3}#{1,6}(\s|$)/;
const FENCE_START = /^ {0,3}(`{3,}|~{3,})/;
const QUOTE = /^\s{0,3}>/;
const RULE_LINE = /^(\s{0,3})([-*_])\s*(\2\s*){2,}$/;
const TABLE_ROW = /^\s*\|(.+\|)+\s*$/;
// Any tag, comment or declaration at a line's start: the kit takes some of
// them as a block of HTML, and a line that may be one is never joined.
const HTML_START = /^ {0,3}<[a-zA-Z/!?]/;
const UNDERLINE = /^[=-]+\s*$/;

/** The line starts a block of its own for the kit (or underlines a heading), so it does not continue the text above. */
export function startsBlock(line: string): boolean {
  return (
    HEADING.test(line) ||
    FENCE_START.test(line) ||
    QUOTE.test(line) ||
    RULE_LINE.test(line) ||
    /^\s*([-*+]|\d+[.)])\s+/.test(line) ||
    TABLE_ROW.test(line) ||
    HTML_START.test(line) ||
    UNDERLINE.test(line)
  );
}

/** The line's text without what breaks it from the next: an odd run of backslashes' last, or two or more spaces. */
export function breakMarkOf(line: string): string {
  const slashes = /\\+$/.exec(line)?.[0].length ?? 0;
  if (slashes % 2 === 1) return "\\";
  return / {2,}$/.exec(line)?.[0] ?? "";
}

/** The line has an inline code span open at its end, which a line end inside reads as a space. */
function openCode(line: string): boolean {
  let i = 0;
  while (i < line.length) {
    if (line[i] === "\\") i += 2;
    else if (line[i] === "`") {
      let run = 1;
      while (line[i + run] === "`") run += 1;
      const close = line.indexOf("`".repeat(run), i + run);
      if (close < 0) return true;
      i = close + run;
    } else i += 1;
  }
  return false;
}

/**
 * The note's text as it is given to the kit: its lines, each list item's
 * wrapped lines joined to it by a `<br>`, which the kit reads as a line break
 * inside the item (or by a space inside an open code span, as markdown reads
 * it there).
 */
export function forKit(file: string): string {
  const lines = asLines(file).split("\n");
  const out: string[] = [];
  let fence: string | null = null;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    const opening = FENCE_START.exec(line);
    if (fence !== null) {
      if (line.trim().startsWith(fence) && line.trim().replaceAll(fence[0], "") === "") fence = null;
      out.push(line);
      continue;
    }
    if (opening) {
      fence = opening[1];
      out.push(line);
      continue;
    }
    if (!LIST_ITEM.test(line)) {
      out.push(line);
      continue;
    }
    let item = line;
    while (i + 1 < lines.length && lines[i + 1].trim() !== "" && !startsBlock(lines[i + 1])) {
      const next = lines[i + 1].trimStart();
      if (openCode(item)) item = `${item} ${next}`;
      else {
        const mark = breakMarkOf(item);
        item = `${item.slice(0, item.length - mark.length)}<br>${next}`;
      }
      i += 1;
    }
    out.push(item);
  }
  return out.join("\n");
}

interface InlineText {
  type: string;
  text?: string;
  styles?: unknown;
  content?: unknown;
}
interface AnyBlock {
  type: string;
  content?: unknown;
  children?: AnyBlock[];
}

/** Takes the spaces after each line break out of inline content, also where the break ends one styled run and they start the next. */
function withoutSpaceAfterBreaks(content: unknown, afterBreak = false): boolean {
  if (!Array.isArray(content)) return afterBreak;
  const inlines = content as InlineText[];
  for (const inline of inlines) {
    if (typeof inline.text === "string") {
      let text = inline.text.replace(/\n +/g, "\n");
      if (afterBreak) text = text.replace(/^ +/, "");
      inline.text = text;
      if (text !== "") afterBreak = text.endsWith("\n");
    } else afterBreak = withoutSpaceAfterBreaks(inline.content, afterBreak);
  }
  // A run left empty is no run, and runs of one style left side by side are one, as the editor holds them.
  const kept: InlineText[] = [];
  for (const inline of inlines) {
    const last = kept[kept.length - 1];
    if (inline.text === "") continue;
    if (
      last !== undefined &&
      last.type === "text" &&
      inline.type === "text" &&
      JSON.stringify(last.styles) === JSON.stringify(inline.styles)
    )
      last.text = (last.text ?? "") + (inline.text ?? "");
    else kept.push(inline);
  }
  inlines.splice(0, inlines.length, ...kept);
  return afterBreak;
}

/**
 * Takes out the space the kit reads after every line break of the blocks'
 * text; a line in markdown never starts with a space of its text. Code keeps
 * its own. Returns the blocks.
 */
export function withoutBreakSpaces<B extends AnyBlock>(blocks: B[]): B[] {
  for (const block of blocks) {
    if (block.type !== "codeBlock") withoutSpaceAfterBreaks(block.content);
    withoutBreakSpaces(block.children ?? []);
  }
  return blocks;
}

/** The blocks the kit reads from a note's file (any line ends), with the kit's stray spaces taken out. */
export function noteBlocks<B extends AnyBlock>(kit: { tryParseMarkdownToBlocks(markdown: string): B[] }, file: string): B[] {
  return withoutBreakSpaces(kit.tryParseMarkdownToBlocks(forKit(file)));
}
