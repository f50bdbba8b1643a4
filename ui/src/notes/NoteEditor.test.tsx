// The note editor against a fake core: it opens a note as blocks, writes a
// change back only after reading the file again, asks instead of overwriting
// a change made outside, never writes a note it could not read, and never
// drops what the person wrote: leaving the note keeps it beside the note when
// it cannot go into it, renaming waits for it, and a note the blocks cannot
// hold as it was is kept beside it before the first write.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { saveAll } from "../platform/ending";
import { fakeCore } from "../testing/fakeCore";
import { dismissKept, KeptCopiesNotice } from "./kept";
import { keptMineSentence, NOT_RENAMED, NoteEditor, rewrittenSentence } from "./NoteEditor";

// jsdom lays nothing out; the editor asks where the selection stands after
// each change, and is told nowhere.
const nowhere = { x: 0, y: 0, top: 0, left: 0, bottom: 0, right: 0, width: 0, height: 0, toJSON: () => ({}) };
Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
Range.prototype.getBoundingClientRect = () => nowhere as DOMRect;

function open(
  files: Map<string, string>,
  answers: Record<string, (args: Record<string, unknown>) => unknown> = {},
  relative = "plan.md",
) {
  const onError = vi.fn();
  const onClose = vi.fn();
  const onRenamed = vi.fn();
  const core = fakeCore({
    library_read_text: ({ relative }) => {
      const text = files.get(relative as string);
      if (text === undefined) throw "That file is not in your library.";
      return text;
    },
    library_write_text: ({ relative, contents }) => {
      files.set(relative as string, contents as string);
      return null;
    },
    // The next free numbered name, as the core gives it.
    library_write_copy: ({ relative, contents }) => {
      const stem = (relative as string).replace(/\.md$/, "");
      let n = 2;
      while (files.has(`${stem} (${n}).md`)) n += 1;
      files.set(`${stem} (${n}).md`, contents as string);
      return `${stem} (${n}).md`;
    },
    library_rename: ({ newStem }) => `${newStem as string}.md`,
    ...answers,
  });
  // The notice above every view, drawn apart: it stays when the note is left.
  const kept = render(<KeptCopiesNotice />);
  const view = render(<NoteEditor relative={relative} theme="light" onClose={onClose} onRenamed={onRenamed} onError={onError} />);
  return { core, onError, onClose, onRenamed, view, kept };
}

/** What the notice of kept copies says, once it says `sentence` among its lines. */
async function saysKept(opened: ReturnType<typeof open>, sentence: string) {
  await waitFor(() => expect(opened.kept.container.textContent).toContain(sentence));
  return opened.kept.container.textContent;
}

const calls = (core: { calls: { cmd: string }[] }, cmd: string) => core.calls.filter((c) => c.cmd === cmd).length;
const writes = (core: { calls: { cmd: string }[] }) => calls(core, "library_write_text");
const pause = (ms: number) => act(() => new Promise((r) => setTimeout(r, ms)));

/** An element's text as the person sees it: a line break in it as "\n". */
function shownText(element: Element): string {
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
  let text = "";
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    if (node.nodeType === Node.TEXT_NODE) text += node.textContent;
    else if (node.nodeName === "BR" && node.nextSibling !== null) text += "\n";
  }
  return text;
}

/** The paragraph whose text is `text` (its line breaks as "\n"), once the note shows it. */
const paragraph = (text: string) =>
  waitFor(() => {
    const found = [...document.querySelectorAll(".note .bn-inline-content")].find((e) => shownText(e) === text);
    expect(found).toBeTruthy();
    return found!;
  });

/**
 * Types `more` at the end of the paragraph reading `text`. The text is changed
 * in the page as a keystroke changes it, and the editor reads it from there
 * (jsdom has no caret to type at).
 */
async function typeAfter(text: string, more: string) {
  const shown = await paragraph(text);
  const node = document.createTreeWalker(shown, NodeFilter.SHOW_TEXT).nextNode() as Text;
  await act(async () => {
    node.data += more;
    await new Promise((r) => setTimeout(r, 20));
  });
}

const CONFLICT = "This note changed outside the app while you were editing it. Nothing has been overwritten yet.";
const GONE = "This note is no longer in your library — it was moved, renamed, or deleted outside the app. Nothing here has been saved since.";

/** A note with a change of the person's written, then one waiting, and the file changed outside before it is written. */
async function conflicted(files: Map<string, string>) {
  await typeAfter("First idea.", " mine");
  await waitFor(() => expect(files.get("plan.md")).toBe("# Plan\n\nFirst idea. mine\n"), { timeout: 3000 });
  await typeAfter("First idea. mine", " more");
  files.set("plan.md", "# Plan\n\nTheirs.\n");
  expect(await screen.findByText(CONFLICT)).toBeInTheDocument();
  // Typed while the question waits: saving pauses.
  await typeAfter("First idea. mine more", " still");
  await pause(1200);
}

describe("NoteEditor", () => {
  beforeEach(dismissKept);

  it("opens a note as blocks without writing it", async () => {
    const files = new Map([["plan.md", "# Plan\n\n* [ ] call the bank\n"]]);
    const { core } = open(files);
    expect(await screen.findByText("Markdown, saved in your library")).toBeInTheDocument();
    await waitFor(() => expect(document.querySelector('[data-content-type="heading"]')).toHaveTextContent("Plan"));
    expect(document.querySelector('[data-content-type="checkListItem"] input')).toHaveAttribute("aria-label", "Done");
    await pause(1200);
    expect(writes(core)).toBe(0);
  });

  it("opens a note it cannot read read-only, says so, and never writes it", async () => {
    const { core, onError } = open(new Map());
    expect(await screen.findByText("Not saved")).toBeInTheDocument();
    expect(onError).toHaveBeenCalledWith("That file is not in your library.");
    await waitFor(() => expect(document.querySelector(".note [contenteditable]")).toHaveAttribute("contenteditable", "false"));
    await pause(1200);
    expect(writes(core)).toBe(0);
  });

  it("writes a change a second later, and no copy of a note that comes back as it was read", async () => {
    const files = new Map([["plan.md", "# Plan\n\nFirst idea.\n"]]);
    const { core } = open(files);
    await typeAfter("First idea.", " more");
    await waitFor(() => expect(files.get("plan.md")).toBe("# Plan\n\nFirst idea. more\n"), { timeout: 3000 });
    expect(await screen.findByText("Saved")).toBeInTheDocument();
    expect(calls(core, "library_write_copy")).toBe(0);
  });

  // Leaving while the question waits, or when the last write finds the file
  // changed: nobody can answer, so what was typed goes beside the note.
  it.each([
    ["Done", () => fireEvent.click(screen.getByRole("button", { name: "Done" }))],
    ["opening something else", (view: ReturnType<typeof open>) => view.view.unmount()],
  ])("keeps what was typed beside the note on %s while a conflict waits", async (_, leave) => {
    const files = new Map([["plan.md", "# Plan\n\nFirst idea.\n"]]);
    const opened = open(files);
    await conflicted(files);
    leave(opened);
    await waitFor(() => expect(files.get("plan (2).md")).toBe("# Plan\n\nFirst idea. mine more still\n"));
    expect(files.get("plan.md")).toBe("# Plan\n\nTheirs.\n");
    await saysKept(opened, keptMineSentence("plan.md", "conflict", "plan (2).md"));
    expect(opened.onError).not.toHaveBeenCalled();
  });

  it.each([
    ["changed", (files: Map<string, string>) => files.set("plan.md", "# Plan\n\nTheirs.\n"), "conflict" as const],
    ["removed", (files: Map<string, string>) => files.delete("plan.md"), "gone" as const],
  ])("keeps what was typed beside the note when the last write after Done finds it %s outside", async (_, outside, kind) => {
    const files = new Map([["plan.md", "# Plan\n\nFirst idea.\n"]]);
    const opened = open(files);
    const { core, onClose } = opened;
    await typeAfter("First idea.", " mine");
    outside(files);
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(onClose).toHaveBeenCalled();
    await waitFor(() => expect(files.get("plan (2).md")).toBe("# Plan\n\nFirst idea. mine\n"));
    await saysKept(opened, keptMineSentence("plan.md", kind, "plan (2).md"));
    expect(writes(core)).toBe(0);
    await pause(1200);
    expect(calls(core, "library_write_copy")).toBe(1);
  });

  it("keeps what was typed beside the note on Done while the gone notice waits", async () => {
    const files = new Map([["plan.md", "# Plan\n\nFirst idea.\n"]]);
    const opened = open(files);
    await typeAfter("First idea.", " mine");
    files.delete("plan.md");
    expect(await screen.findByText(GONE)).toBeInTheDocument();
    await typeAfter("First idea. mine", " more");
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    await waitFor(() => expect(files.get("plan (2).md")).toBe("# Plan\n\nFirst idea. mine more\n"));
    expect(files.has("plan.md")).toBe(false);
    await saysKept(opened, keptMineSentence("plan.md", "gone", "plan (2).md"));
  });

  // Before the page goes (the window closed, the program told to end, a
  // reload, a lock): what was just typed is in the file when the page's answer
  // comes, without waiting for the second of quiet.
  it("writes what was just typed when the page is asked to write before it goes, and stays open", async () => {
    const files = new Map([["plan.md", "# Plan\n\nFirst idea.\n"]]);
    const { core } = open(files);
    await screen.findByText("Markdown, saved in your library");
    await typeAfter("First idea.", " last words");
    expect(files.get("plan.md")).toBe("# Plan\n\nFirst idea.\n");
    await act(() => saveAll());
    expect(files.get("plan.md")).toBe("# Plan\n\nFirst idea. last words\n");
    expect(writes(core)).toBe(1);
    // Still open: the next change is written as any other.
    await typeAfter("First idea. last words", "!");
    await waitFor(() => expect(files.get("plan.md")).toBe("# Plan\n\nFirst idea. last words!\n"), { timeout: 3000 });
  });

  it("answers the page's request only once a note just left is in its file", async () => {
    const files = new Map([["plan.md", "# Plan\n\nFirst idea.\n"]]);
    let release: () => void = () => {};
    const held = new Promise<void>((r) => (release = r));
    const opened = open(files, {
      library_write_text: async ({ relative, contents }) => {
        await held;
        files.set(relative as string, contents as string);
        return null;
      },
    });
    await screen.findByText("Markdown, saved in your library");
    await typeAfter("First idea.", " left");
    opened.view.unmount();
    let answered = false;
    const asked = saveAll().then(() => (answered = true));
    await pause(50);
    expect(answered).toBe(false);
    release();
    await act(() => asked);
    expect(files.get("plan.md")).toBe("# Plan\n\nFirst idea. left\n");
  });

  it("keeps what was typed beside the note when the page goes while a conflict waits", async () => {
    const files = new Map([["plan.md", "# Plan\n\nFirst idea.\n"]]);
    const opened = open(files);
    await conflicted(files);
    await act(() => saveAll());
    expect(files.get("plan (2).md")).toBe("# Plan\n\nFirst idea. mine more still\n");
    expect(files.get("plan.md")).toBe("# Plan\n\nTheirs.\n");
    await saysKept(opened, keptMineSentence("plan.md", "conflict", "plan (2).md"));
    // The page stayed (a lock takes the note away next): nothing is kept twice.
    opened.view.unmount();
    await act(() => saveAll());
    expect(calls(opened.core, "library_write_copy")).toBe(1);
  });

  it("does not rename while a conflict waits, and keeps what was typed in the editor", async () => {
    const files = new Map([["plan.md", "# Plan\n\nFirst idea.\n"]]);
    const { core, onError, onRenamed } = open(files);
    await conflicted(files);
    fireEvent.click(screen.getByRole("heading", { name: "plan.md" }));
    const name = screen.getByRole("textbox", { name: "Rename" });
    fireEvent.change(name, { target: { value: "budget" } });
    fireEvent.keyDown(name, { key: "Enter" });
    await waitFor(() => expect(onError).toHaveBeenCalledWith(NOT_RENAMED));
    expect(calls(core, "library_rename")).toBe(0);
    expect(onRenamed).not.toHaveBeenCalled();
    expect(await paragraph("First idea. mine more still")).toBeTruthy();
    // Answered, the name can change: the text is written first.
    fireEvent.click(screen.getByRole("button", { name: "Keep mine" }));
    await waitFor(() => expect(files.get("plan.md")).toBe("# Plan\n\nFirst idea. mine more still\n"));
    fireEvent.click(screen.getByRole("heading", { name: "plan.md" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Rename" }), { target: { value: "budget" } });
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Rename" }), { key: "Enter" });
    await waitFor(() => expect(onRenamed).toHaveBeenCalledWith("budget.md"));
  });

  // A new note is its title alone: the keyboard goes to an empty line below
  // it, so words typed at once land in the note, and the line alone is no
  // change to write.
  it.each([
    ["a new note, on a line of its own below the title", "# Untitled note\n", ""],
    ["a note ending in a paragraph, at its end", "# Plan\n\nFirst idea.\n", "First idea."],
  ])("puts the keyboard in %s", async (_, text, line) => {
    const files = new Map([["plan.md", text]]);
    const { core } = open(files);
    await screen.findByText("Markdown, saved in your library");
    const editable = document.querySelector(".note [contenteditable='true']");
    await waitFor(() => expect(editable?.contains(document.activeElement)).toBe(true));
    const at = window.getSelection()?.anchorNode;
    const block = (at instanceof Element ? at : at?.parentElement)?.closest(".bn-inline-content");
    // A paragraph, never the title's heading.
    expect(block?.tagName).toBe("P");
    expect(block?.textContent).toBe(line);
    await pause(1200);
    expect(writes(core)).toBe(0);
    expect(files.get("plan.md")).toBe(text);
  });

  // The rename itself makes the old name go: the change it announces, read
  // before the editor for the old name is let go, finds no file there. That
  // is the note moving, not a note gone from under the person, so nothing is
  // kept beside it and nothing is said.
  it("keeps no copy and says nothing when the change its own rename announces finds the old name gone", async () => {
    const files = new Map([["untitled-note.md", "# Untitled note\n\nFirst idea.\n"]]);
    let core: ReturnType<typeof fakeCore> | null = null;
    const opened = open(
      files,
      {
        library_rename: async ({ relative, newStem }) => {
          const renamed = `${newStem as string}.md`;
          files.set(renamed, files.get(relative as string)!);
          files.delete(relative as string);
          // The watcher's and the command's change arrive before the answer.
          core!.emit("data://changed", ["files"]);
          await new Promise((r) => setTimeout(r, 50));
          return renamed;
        },
      },
      "untitled-note.md",
    );
    core = opened.core;
    await typeAfter("First idea.", " mine");
    expect(await screen.findByText("Saved", {}, { timeout: 3000 })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("heading", { name: "untitled-note.md" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Rename" }), { target: { value: "gym" } });
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Rename" }), { key: "Enter" });
    await waitFor(() => expect(opened.onRenamed).toHaveBeenCalledWith("gym.md"));
    // The App opens the new name in an editor of its own.
    opened.view.unmount();
    await pause(1200);
    expect([...files.keys()]).toEqual(["gym.md"]);
    expect(files.get("gym.md")).toBe("# Untitled note\n\nFirst idea. mine\n");
    expect(calls(core, "library_write_copy")).toBe(0);
    expect(opened.kept.container.textContent).toBe("");
    expect(opened.onError).not.toHaveBeenCalled();
  });

  // Notes written in other programs, each changed by one typed character: the
  // file changes by that character alone, and nothing is kept beside it.
  it.each([
    ["dashes for bullets", "# Plan\n\n- milk\n- eggs\n", "eggs", "# Plan\n\n- milk\n- eggsx\n"],
    ["underscores for emphasis", "Pay the __rent__ and _tea_.\n\nFirst idea.\n", "First idea.", "Pay the __rent__ and _tea_.\n\nFirst idea.x\n"],
    ["a fence without a language", "```\nls -l\n```\n\nFirst idea.\n", "First idea.", "```\nls -l\n```\n\nFirst idea.x\n"],
    ["CRLF line ends", "# Plan\r\n\r\n- milk\r\n- eggs\r\n", "eggs", "# Plan\r\n\r\n- milk\r\n- eggsx\r\n"],
    ["a hard-wrapped paragraph", "# Plan\n\nPay the rent\non the first\nof the month.\n", "Pay the rent\non the first\nof the month.", "# Plan\n\nPay the rentx\non the first\nof the month.\n"],
    ["a two-line paragraph with CRLF", "First line\r\nsecond line\r\n", "First line\nsecond line", "First linex\r\nsecond line\r\n"],
  ])("writes a note with %s back in its own spelling", async (_, original, line, edited) => {
    const files = new Map([["plan.md", original]]);
    const { core, onError } = open(files);
    await screen.findByText("Markdown, saved in your library");
    await typeAfter(line, "x");
    await waitFor(() => expect(files.get("plan.md")).toBe(edited), { timeout: 3000 });
    expect(calls(core, "library_write_copy")).toBe(0);
    expect(onError).not.toHaveBeenCalled();
  });

  it("shows a hard-wrapped paragraph's lines without a space at their start", async () => {
    open(new Map([["plan.md", "Pay the rent\r\non the first\r\nof the month.\r\n"]]));
    const shown = await waitFor(() => {
      const found = document.querySelector(".note .bn-inline-content");
      expect(found?.textContent).toContain("of the month.");
      return found!;
    });
    const lines = [...shown.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent);
    expect(lines).toEqual(["Pay the rent", "on the first", "of the month."]);
  });

  it("shows the lines of a CRLF note as the list they are", async () => {
    open(new Map([["plan.md", "# Plan\r\n\r\n- milk\r\n- eggs\r\n"]]));
    await waitFor(() => expect(document.querySelectorAll('[data-content-type="bulletListItem"]')).toHaveLength(2));
    expect([...document.querySelectorAll(".note .bn-inline-content")].map((e) => e.textContent)).toEqual(["Plan", "milk", "eggs"]);
  });

  it("keeps a note beside itself on Done straight after one character, naming only what would have changed", async () => {
    const original = "| Item | Cost |\n|:-----|-----:|\n| Tea  |    3 |\n\nFirst idea.\n";
    const files = new Map([["plan.md", original]]);
    const opened = open(files);
    await screen.findByText("Markdown, saved in your library");
    await typeAfter("First idea.", "!");
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(opened.onClose).toHaveBeenCalled();
    await waitFor(() => expect(files.get("plan.md")).toContain("First idea.!"));
    expect(files.get("plan (2).md")).toBe(original);
    await saysKept(
      opened,
      "“plan.md” was rewritten by the editor, which changed a table's spacing and table alignment; the note as it was is kept as “plan (2).md”.",
    );
    expect(opened.onError).not.toHaveBeenCalled();
  });

  it("says a note was rewritten only once the editor's text is in it", async () => {
    const original = "| Item | Cost |\n|:-----|-----:|\n| Tea  |    3 |\n\nFirst idea.\n";
    const files = new Map([["plan.md", original]]);
    let refusals = 1;
    const opened = open(files, {
      library_write_text: ({ relative, contents }) => {
        if (refusals-- > 0) throw "No space left on the disk.";
        files.set(relative as string, contents as string);
        return null;
      },
    });
    await screen.findByText("Markdown, saved in your library");
    await typeAfter("First idea.", "!");
    await waitFor(() => expect(opened.onError).toHaveBeenCalledWith("No space left on the disk."), { timeout: 3000 });
    expect(files.get("plan (2).md")).toBe(original);
    expect(files.get("plan.md")).toBe(original);
    expect(opened.kept.container.textContent).toBe("");
    await typeAfter("First idea.!", "!");
    await waitFor(() => expect(files.get("plan.md")).toContain("First idea.!!"), { timeout: 3000 });
    await saysKept(opened, rewrittenSentence("plan.md", ["a table's spacing", "table alignment"], "plan (2).md"));
    expect(calls(opened.core, "library_write_copy")).toBe(1);
  });

  it("says the second note's copy beside the first's", async () => {
    const table = "| Item | Cost |\n|:-----|-----:|\n| Tea  |    3 |\n\nFirst idea.\n";
    const files = new Map([
      ["plan.md", table],
      ["budget.md", table],
    ]);
    const first = open(files);
    await screen.findByText("Markdown, saved in your library");
    await typeAfter("First idea.", "!");
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    await waitFor(() => expect(files.get("plan.md")).toContain("First idea.!"));
    first.view.unmount();
    first.kept.unmount();

    const second = open(files, {}, "budget.md");
    await screen.findByText("Markdown, saved in your library");
    await typeAfter("First idea.", "?");
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    await waitFor(() => expect(files.get("budget.md")).toContain("First idea.?"));
    const changed = ["a table's spacing", "table alignment"];
    const said = await saysKept(second, rewrittenSentence("budget.md", changed, "budget (2).md"));
    expect(said).toContain(rewrittenSentence("plan.md", changed, "plan (2).md"));
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(second.kept.container.textContent).toBe("");
  });

  it("keeps an ordinary markdown note as it was beside it before the first write, and says where", async () => {
    const original = [
      "---",
      "tags: [bank, 2026]",
      "---",
      "",
      "# Plan",
      "",
      "<!-- private: PIN 4821 -->",
      "",
      "Press <kbd>Ctrl</kbd>+<kbd>S</kbd>.",
      "",
      "| Item | Cost |",
      "|:-----|-----:|",
      "| Tea  |    3 |",
      "",
      "[run](javascript:alert(1))",
      "",
      "First idea.",
      "",
    ].join("\n");
    const files = new Map([["plan.md", original]]);
    const opened = open(files);
    const { core } = opened;
    await screen.findByText("Markdown, saved in your library");
    await pause(1200);
    expect(calls(core, "library_write_copy")).toBe(0);
    await typeAfter("First idea.", "!");
    await waitFor(() => expect(files.get("plan.md")).toContain("First idea.!"), { timeout: 3000 });
    expect(files.get("plan (2).md")).toBe(original);
    const order = core.calls.map((c) => c.cmd).filter((c) => c.startsWith("library_write"));
    expect(order).toEqual(["library_write_copy", "library_write_text"]);
    // Said above every view, which stays when the note is left.
    await saysKept(
      opened,
      "“plan.md” was rewritten by the editor, which changed the front matter, a comment, HTML and more; the note as it was is kept as “plan (2).md”.",
    );
    // Only once: what the editor wrote comes back as it was.
    await typeAfter("First idea.!", "!");
    await waitFor(() => expect(files.get("plan.md")).toContain("First idea.!!"), { timeout: 3000 });
    expect(calls(core, "library_write_copy")).toBe(1);
  });
});
