// A note's own way of writing markdown, read from its file and put back into
// what the editor kit writes. The kit always writes one spelling: "*" bullets,
// "**" and "*" emphasis, "```text" before a code block of plain text, "***"
// rules and LF line ends. Notes written in other programs often use another
// spelling of the same thing ("-" bullets, `__bold__`, a bare fence, CRLF)
// and wrap their paragraphs by hand, where the kit writes every line break as
// a hard break ("\\" at the line's end, a wrapped list item's line not
// indented); written back in their own spelling, a note changed by one
// character changes by one character on disk, and nothing needs keeping
// beside it.
//
// Every respelling is read back with the kit before it is used: a line whose
// respelling would read as anything else keeps the kit's spelling, and when
// the whole note would read differently it is written as the kit writes it.
import { asLines, breakMarkOf, LIST_ITEM, startsBlock } from "./reading";

export interface Spelling {
  /** What ends each line: CRLF, LF or a lone CR, as the file's first line ends. */
  lineEnd: string;
  /** The line ends after the note's last line; null when the file held nothing to go by. */
  end: string | null;
  bullet: "*" | "-" | "+";
  strong: "**" | "__";
  emphasis: "*" | "_";
  /** The character of code fences. */
  fence: "`" | "~";
  /** A code block of plain text is written without a language after its fence. */
  bareFence: boolean;
  /** A thematic break's line, as the note writes it. */
  rule: string;
  /** What ends a line wrapped inside a paragraph, quote or list item: nothing (a soft break), "\\" or spaces. */
  breakMark: string;
  /**
   * Where a list item's wrapped line starts: under the item's content (after
   * its marker), under its text (after a checkbox, too), or at the line's start.
   */
  itemWrap: "aligned" | "text" | "lazy";
  /** A quote's wrapped line starts with its own ">", or without one. */
  quoteWrap: "marked" | "lazy";
}

/** How the editor kit writes markdown. */
export const KIT_SPELLING: Spelling = {
  lineEnd: "\n",
  end: null,
  bullet: "*",
  strong: "**",
  emphasis: "*",
  fence: "`",
  bareFence: false,
  rule: "***",
  breakMark: "\\",
  // The kit writes a wrapped item's line at the line's start, which it then
  // reads as a paragraph of its own: its wrapped items are written aligned.
  itemWrap: "aligned",
  quoteWrap: "marked",
};

const FENCE = /^( {0,3})(`{3,}|~{3,})(.*)$/;
const RULE = /^ {0,3}([-*_])[ \t]*(\1[ \t]*){2,}$/;
const ITEM = /^\s*([-*+])[ \t]/;
const STRONG = /(^|[^\w*_\\])(\*\*|__)(?=\S)/;
const EMPHASIS = /(^|[^\w*_\\])([*_])(?=[^\s*_])/;

const QUOTE_MARK = /^\s{0,3}>[ ]?/;

/** The columns where a list item's content (after its marker) and its text (after a checkbox, too) start. */
function itemColumns(item: RegExpExecArray): [number, number] {
  const content = item[1].length + item[2].length + item[3].length;
  return [content, content + (item[4]?.length ?? 0)];
}

/** Line `next` continues the text of `line`: both hold text, and `next` starts no block of its own. */
function continues(line: string, next: string): boolean {
  const quoted = QUOTE_MARK.test(line);
  const text = line.replace(QUOTE_MARK, "");
  if (text.trim() === "" || next.trim() === "") return false;
  // A list item's line holds text; a heading, fence, rule, table row or tag does not.
  if (startsBlock(text) && !(LIST_ITEM.test(text) && !RULE.test(text))) return false;
  if (quoted && QUOTE_MARK.test(next)) {
    const rest = next.replace(QUOTE_MARK, "");
    return rest.trim() !== "" && !startsBlock(rest);
  }
  return !startsBlock(next);
}

/** The length of a front matter block at the note's start, in lines; 0 when there is none. */
export function frontMatterLines(lines: string[]): number {
  if (lines[0] !== "---") return 0;
  const close = lines.findIndex((line, i) => i > 0 && (line === "---" || line === "..."));
  return close < 0 ? 0 : close + 1;
}

/** The text of a line outside its inline code spans. */
function outsideCode(line: string): string {
  return line.replace(/(`+)[\s\S]*?\1/g, " ");
}

/** The spelling a note's file uses; where the file shows nothing, the kit's. */
export function spellingOf(file: string): Spelling {
  const spelling = { ...KIT_SPELLING };
  const lineEnd = /\r\n|\r|\n/.exec(file);
  if (lineEnd) spelling.lineEnd = lineEnd[0];
  const text = asLines(file);
  if (text.trim() !== "") spelling.end = (/\n*$/.exec(text)?.[0] ?? "").replaceAll("\n", spelling.lineEnd);

  const lines = text.split("\n");
  const found = {
    ...{ bullet: false, strong: false, emphasis: false, fence: false, rule: false },
    ...{ wrap: false, itemWrap: false, quoteWrap: false },
  };
  // The columns of the list item whose lines are being read: its content's and its text's.
  let inItem: [number, number] | null = null;
  let bare = false;
  let textFence = false;
  let fence: string | null = null;
  for (let i = frontMatterLines(lines); i < lines.length; i++) {
    const line = lines[i];
    if (fence !== null) {
      if (line.trim().startsWith(fence) && line.trim().replaceAll(fence[0], "") === "") fence = null;
      continue;
    }
    const opening = FENCE.exec(line);
    if (opening) {
      fence = opening[2];
      const info = opening[3].trim();
      if (info === "") bare = true;
      if (info === "text") textFence = true;
      if (!found.fence) spelling.fence = fence[0] as Spelling["fence"];
      found.fence = true;
      continue;
    }
    if (RULE.test(line)) {
      // After a paragraph's line, "---" underlines a heading instead.
      if (!found.rule && (i === 0 || lines[i - 1].trim() === "")) {
        spelling.rule = line.trim();
        found.rule = true;
      }
      continue;
    }
    const item = ITEM.exec(line);
    if (item && !found.bullet) {
      spelling.bullet = item[1] as Spelling["bullet"];
      found.bullet = true;
    }
    const inline = outsideCode(item ? line.slice(item[0].length) : line);
    const strong = STRONG.exec(inline);
    if (strong && !found.strong) {
      spelling.strong = strong[2] as Spelling["strong"];
      found.strong = true;
    }
    const emphasis = EMPHASIS.exec(inline.replace(/\*\*|__/g, "  "));
    if (emphasis && !found.emphasis) {
      spelling.emphasis = emphasis[2] as Spelling["emphasis"];
      found.emphasis = true;
    }
    // A wrapped line: how the line before it ends, and where a list item's starts.
    const listed = LIST_ITEM.exec(line);
    if (listed && !RULE.test(line)) inItem = itemColumns(listed);
    const next = lines[i + 1];
    if (next !== undefined && continues(line, next)) {
      if (!found.wrap) spelling.breakMark = breakMarkOf(line);
      found.wrap = true;
      if (inItem !== null && !found.itemWrap) {
        const indent = /^\s*/.exec(next)![0].length;
        spelling.itemWrap = indent === 0 ? "lazy" : indent === inItem[1] && indent !== inItem[0] ? "text" : "aligned";
      }
      found.itemWrap ||= inItem !== null;
      const quoted = QUOTE_MARK.test(line);
      if (quoted && !found.quoteWrap) spelling.quoteWrap = QUOTE_MARK.test(next) ? "marked" : "lazy";
      found.quoteWrap ||= quoted;
    } else inItem = null;
  }
  spelling.bareFence = bare && !textFence;
  return spelling;
}

/** Emphasis written with the note's own markers: a line of the kit's, outside its code spans and link targets. */
function respellEmphasis(line: string, spelling: Spelling): string {
  let out = "";
  let i = 0;
  while (i < line.length) {
    const c = line[i];
    if (c === "\\" && i + 1 < line.length) {
      out += line.slice(i, i + 2);
      i += 2;
    } else if (c === "`") {
      let run = 1;
      while (line[i + run] === "`") run += 1;
      const ticks = "`".repeat(run);
      const close = line.indexOf(ticks, i + run);
      const to = close < 0 ? i + run : close + run;
      out += line.slice(i, to);
      i = to;
    } else if (c === "]" && line[i + 1] === "(") {
      let depth = 0;
      let j = i + 1;
      for (; j < line.length; j++) {
        if (line[j] === "\\") j += 1;
        else if (line[j] === "(") depth += 1;
        else if (line[j] === ")" && --depth === 0) break;
      }
      out += line.slice(i, j + 1);
      i = j + 1;
    } else if (c === "*") {
      let run = 1;
      while (line[i + run] === "*") run += 1;
      const before = i === 0 ? " " : line[i - 1];
      const after = line[i + run] ?? " ";
      const opens = /\s/.test(before) || (/[^\w]/.test(before) && !/\s/.test(after));
      if (run === 1) out += spelling.emphasis;
      else if (run === 2) out += spelling.strong;
      else if (run === 3) out += opens ? spelling.strong + spelling.emphasis : spelling.emphasis + spelling.strong;
      else out += "*".repeat(run);
      i += run;
    } else {
      out += c;
      i += 1;
    }
  }
  return out;
}

/** A hard break the kit wrote: line `at` ends in one "\\" and the next line goes on with its text. */
interface KitBreak {
  at: number;
  inside: "text" | "quote" | "item";
  /** Where a list item's content and its text (after a checkbox) start, for its wrapped lines. */
  columns: [number, number];
}

/** The kit's hard breaks in its lines, outside code; a list item's line never goes on into another item's. */
function kitBreaks(lines: string[]): KitBreak[] {
  const breaks: KitBreak[] = [];
  let closing: string | null = null;
  let going: KitBreak | null = null;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    const opening: RegExpExecArray | null = closing === null && going === null ? FENCE.exec(line) : null;
    if (closing !== null) {
      if (line === closing) closing = null;
      continue;
    }
    if (opening) {
      closing = opening[1] + opening[2];
      continue;
    }
    let inside: KitBreak["inside"];
    let columns: [number, number] = [0, 0];
    const item = LIST_ITEM.exec(line);
    if (going !== null) ({ inside, columns } = going);
    else if (item && !RULE.test(line)) {
      inside = "item";
      columns = itemColumns(item);
    } else if (QUOTE_MARK.test(line)) inside = "quote";
    else if (line === "" || startsBlock(line)) continue;
    else inside = "text";
    going = null;
    const next = lines[i + 1] ?? "";
    if (breakMarkOf(line) === "\\" && next !== "" && !(inside === "item" && LIST_ITEM.test(next))) {
      going = { at: i, inside, columns };
      breaks.push(going);
    }
  }
  return breaks;
}

/**
 * A wrapped line's text as the note writes it, so that it goes on with the
 * text above: a start that would read as a block of its own (a heading, a
 * list item, a quote, a rule, a table row, a fence) escaped with "\\" as
 * markdown has it; null when it cannot be written so.
 */
function goingOn(text: string): string | null {
  if (/^\s/.test(text)) return null;
  if (!startsBlock(text)) return text;
  // The kit keeps a "\\" before these as it is, or reads a block of HTML anyway.
  if (/^[=-]+\s*$/.test(text) && !RULE.test(text)) return null;
  if (text.startsWith("<")) return null;
  const ordered = /^\d+/.exec(text)?.[0];
  return ordered ? `${ordered}\\${text.slice(ordered.length)}` : `\\${text}`;
}

type BreakWay = "across" | "plain";

/**
 * The ways to write one of the kit's breaks in the note's spelling, as the two
 * lines it joins: "across", emphasis or a link the kit closed before the break
 * and opened again after it going on across it; "plain", the break alone.
 */
function breakSpellings(form: string[], at: KitBreak, spelling: Spelling): Map<BreakWay, [string, string]> {
  const line = form[at.at].slice(0, -1);
  const rest = at.inside === "quote" ? form[at.at + 1].replace(QUOTE_MARK, "") : form[at.at + 1];
  const start =
    at.inside === "quote"
      ? spelling.quoteWrap === "marked"
        ? "> "
        : ""
      : at.inside === "item" && spelling.itemWrap !== "lazy"
        ? " ".repeat(at.columns[spelling.itemWrap === "text" ? 1 : 0])
        : "";
  const ways = new Map<BreakWay, [string, string]>();
  // Closed before the break: "**", "_"… or a link's "](target)" that the next line's "[" opens again.
  const closed = /[*_~]+$/.exec(line)?.[0] ?? /\]\([^()\s]*\)$/.exec(line)?.[0];
  const opened = closed?.startsWith("]") ? "[" : closed;
  if (closed && opened && rest.startsWith(opened) && !rest.startsWith(opened + " ")) {
    const across = goingOn(rest.slice(opened.length));
    if (across !== null && (opened !== "[" || across.includes(closed)))
      ways.set("across", [line.slice(0, -closed.length) + spelling.breakMark, start + across]);
  }
  const plain = goingOn(rest);
  if (plain !== null) ways.set("plain", [line + spelling.breakMark, start + plain]);
  return ways;
}

/** `form` with each break written the way chosen for it (null: as the kit wrote it, also when that way is not open there). */
function withBreaks(form: string[], breaks: KitBreak[], chosen: (BreakWay | null)[], spelling: Spelling): string[] {
  const out = [...form];
  breaks.forEach((at, k) => {
    // On the lines as respelled so far: a wrapped line may itself end in a break.
    const way = chosen[k] === null ? undefined : breakSpellings(out, at, spelling).get(chosen[k]!);
    if (way !== undefined) [out[at.at], out[at.at + 1]] = way;
  });
  return out;
}

/**
 * What the kit wrote (`kit`, LF line ends, one LF at its end), in the note's
 * spelling. `read` is the kit's reading and writing of a markdown text, used
 * to check that the respelling means what the kit's own spelling means.
 */
export function inSpelling(kit: string, spelling: Spelling, read: (markdown: string) => string): string {
  const lines = kit.replace(/\n$/, "").split("\n");
  const end = spelling.end ?? spelling.lineEnd;
  const breaks = kitBreaks(lines);
  const markers = (s: Spelling) => [s.bullet, s.strong, s.emphasis, s.fence, s.bareFence, s.rule].join(" ");
  if (markers(spelling) === markers(KIT_SPELLING) && breaks.length === 0) return lines.join(spelling.lineEnd) + end;
  const inline = spelling.strong !== "**" || spelling.emphasis !== "*";
  // Each line of the kit's: fence, rule and bullet markers respelled; emphasis respelled apart.
  const blocks: string[] = [];
  const emphasised: string[] = [];
  let closing: string | null = null;
  for (const line of lines) {
    let respelled = line;
    const opening: RegExpExecArray | null = closing === null ? FENCE.exec(line) : null;
    if (closing !== null) {
      if (line === closing) {
        closing = null;
        if (spelling.fence === "~") respelled = line.replaceAll("`", "~");
      }
    } else if (opening) {
      const [, indent, ticks, language]: string[] = opening;
      closing = indent + ticks;
      const marker = spelling.fence === "~" ? "~".repeat(ticks.length) : ticks;
      respelled = indent + marker + (language === "text" && spelling.bareFence ? "" : language);
    } else if (/^\s*\*\*\*$/.test(line)) {
      respelled = line.replace("***", spelling.rule);
    } else {
      const item = /^(\s*)\* /.exec(line);
      if (item) respelled = item[1] + spelling.bullet + line.slice(item[1].length + 1);
      blocks.push(respelled);
      emphasised.push(inline ? respellEmphasis(respelled, spelling) : respelled);
      continue;
    }
    blocks.push(respelled);
    emphasised.push(respelled);
  }
  // Line ends mean nothing to the kit, which reads the note as its lines; the
  // markers and breaks are checked: all at once, then, should a break's
  // spelling read as something else, each break in its own block, and should
  // emphasis beside a literal "*" or "_" read as something else, each line's
  // emphasis on its own.
  let meant: string | null = null;
  const reads = (form: string[]) => {
    const text = form.join("\n") + "\n";
    if (text === kit) return true;
    const back = read(text);
    // What the kit wrote mostly reads back as itself; where not, it is compared with what it reads as.
    return back === kit || back === (meant ??= read(kit));
  };
  const checked = () =>
    emphasised.map((line, i) => (line !== blocks[i] && read(line) === read(blocks[i]) ? line : blocks[i]));
  // Each break the first way open to it; should the note then read otherwise,
  // each break's ways are tried in its own block (the lines between blank
  // lines) and the first that reads as the kit's is taken.
  let ways: (BreakWay | null)[] = breaks.map((at) => [...breakSpellings(emphasised, at, spelling).keys()][0] ?? null);
  if (breaks.length > 0 && !reads(withBreaks(emphasised, breaks, ways, spelling))) {
    ways = breaks.map((at, k) => {
      let from = at.at;
      while (from > 0 && lines[from - 1] !== "") from -= 1;
      let to = at.at + 2;
      while (to < lines.length && lines[to] !== "") to += 1;
      const kitBlock = lines.slice(from, to).join("\n") + "\n";
      const alone = breaks.map(() => null as BreakWay | null);
      for (const way of breakSpellings(blocks, at, spelling).keys()) {
        alone[k] = way;
        const back = read(withBreaks(blocks, breaks, alone, spelling).slice(from, to).join("\n") + "\n");
        if (back === kitBlock || back === read(kitBlock)) return way;
      }
      return null;
    });
  }
  let chosen = lines;
  for (const form of inline ? [() => emphasised, checked, () => blocks] : [() => blocks]) {
    const candidate = withBreaks(form(), breaks, ways, spelling);
    if (reads(candidate)) {
      chosen = candidate;
      break;
    }
  }
  return chosen.join(spelling.lineEnd) + end;
}

/** A note's text as the editor writes it back after reading it, with nothing changed. */
export function writtenBack(file: string, read: (markdown: string) => string): string {
  return inSpelling(read(file), spellingOf(file), read);
}

const HTML_TAG = /<\/?[a-zA-Z][\w-]*(\s[^<>]*)?\/?>/;
const TABLE_SEPARATOR = /^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$/;

/** A line of a note, short enough to be named in a sentence. */
function quoted(line: string): string {
  const text = [...line.trim()];
  if (text.length <= 40) return `the line “${text.join("")}”`;
  const start = text.slice(0, 40).join("");
  const space = start.lastIndexOf(" ");
  return `the line “${(space > 20 ? start.slice(0, space) : start).trimEnd()}…”`;
}

/**
 * What writing `written` in place of the note's `file` would change, named
 * for the person, in the note's order: the front matter, a comment, HTML,
 * table alignment, a table's spacing, the line ends, or a line by its text.
 * Lines the written text holds too are taken as kept.
 */
export function wouldChange(file: string, written: string): string[] {
  const names: string[] = [];
  const name = (what: string) => {
    if (!names.includes(what)) names.push(what);
  };
  const ends = new Set(file.match(/\r\n|\r|\n/g) ?? []);
  if (ends.size > 1) name("the line ends");
  const left = new Map<string, number>();
  for (const line of asLines(written).split("\n")) left.set(line.trimEnd(), (left.get(line.trimEnd()) ?? 0) + 1);
  const lines = asLines(file).split("\n");
  const front = frontMatterLines(lines);
  let blank = false;
  lines.forEach((line, i) => {
    const kept = left.get(line.trimEnd()) ?? 0;
    if (kept > 0) {
      left.set(line.trimEnd(), kept - 1);
      return;
    }
    if (i < front) name("the front matter");
    else if (line.trim() === "") blank = true;
    else if (line.includes("<!--")) name("a comment");
    else if (HTML_TAG.test(outsideCode(line))) name("HTML");
    else if (line.includes("|") && TABLE_SEPARATOR.test(line) && line.includes(":")) name("table alignment");
    else if (line.trim().startsWith("|")) name("a table's spacing");
    else name(quoted(line));
  });
  if (names.length === 0 && blank) name("blank lines");
  return names;
}
