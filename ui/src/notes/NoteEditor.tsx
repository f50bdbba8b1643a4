// One markdown note in the block editor, kept in step with its file: loaded as
// blocks, written back shortly after each change, watched for changes made
// outside the application, renamed from its title. This file is the only way
// into the editor's own chunk, fetched the first time a note opens.
//
// Two guards beyond writing on a timer: every write first reads the file again
// and, when it is not what this editor last read or wrote (changed or gone
// outside), writes nothing and asks instead; and while such a question is
// shown, saving waits for the person's answer. A note that could not be read
// opens read-only and is never written, so an unreadable file is not replaced
// by an empty one.
//
// Nothing the person wrote is ever dropped:
// (1) Leaving the note (Done, opening something else) writes what waits, and
//     so does the page before it goes (the window closed, the program told to
//     end, the page reloaded, the records locked: platform/ending.ts), which
//     also waits for a write of a note just left. When it cannot go into the
//     note, because a question is unanswered or the file changed or went
//     meanwhile, nobody is left to ask: the person's version is kept beside
//     the note as a new file, and the notice names it.
// (2) Renaming waits for the writes and is refused while the person's text is
//     not in the file, so the renamed note never opens without it; the old
//     name going, as the rename's own change tells, is the note moving, so
//     nothing is asked or kept for it.
// (3) A note is written back in its own spelling (bullets, emphasis, fences,
//     wrapped lines, line ends: see spelling.ts). One that still does not
//     come back the same from the blocks (front matter, comments, HTML, table
//     alignment…) is kept as it was, beside it, before the first write
//     replaces it. Once the editor's text is written, the notice above every
//     view (kept.tsx) says the note was rewritten, what changed and where the
//     note as it was is; it stays until dismissed, also where the person goes
//     after leaving the note.
import "@blocknote/shadcn/style.css";
import { BlockNoteSchema, defaultBlockSpecs } from "@blocknote/core";
import { useCreateBlockNote } from "@blocknote/react";
import { BlockNoteView } from "@blocknote/shadcn";
import { useEffect, useRef, useState } from "react";
import { api } from "../commands";
import { useChanged } from "../events";
import { PageBody, PageHeader } from "../frame/layout";
import { baseName, splitExtension } from "../formats";
import { Button, Notice, Spinner } from "../primitives";
import { finishing, whileUnwritten } from "../platform/ending";
import { errorText } from "../sentences";
import { Autosaver } from "./autosaver";
import { sayKept } from "./kept";
import { decideChange } from "./changes";
import { noteBlocks } from "./reading";
import { inSpelling, KIT_SPELLING, spellingOf, wouldChange } from "./spelling";

export interface NoteEditorProps {
  relative: string;
  theme: "light" | "dark";
  onClose: () => void;
  onRenamed: (relative: string) => void;
  onError: (sentence: string) => void;
}

// The kit's own blocks, except that a checklist item's box is named for what
// ticking it says (the kit draws it without a name). The name is given as the
// box is drawn, since the editor redraws what is changed in it afterwards.
const baseCheck = defaultBlockSpecs.checkListItem;
type CheckRender = typeof baseCheck.implementation.render;
const namedCheckRender: CheckRender = function (this: ThisParameterType<CheckRender>, block, editor) {
  const drawn = baseCheck.implementation.render.call(this, block, editor);
  drawn.dom.querySelector('input[type="checkbox"]')?.setAttribute("aria-label", "Done");
  return drawn;
};
const NOTE_SCHEMA = BlockNoteSchema.create({
  blockSpecs: {
    ...defaultBlockSpecs,
    checkListItem: { ...baseCheck, implementation: { ...baseCheck.implementation, render: namedCheckRender } },
  },
});

type Status = "loading" | "clean" | "saving" | "saved" | "failed";

const SUBTITLES: Record<Status, string> = {
  loading: "Opening…",
  clean: "Markdown, saved in your library",
  saving: "Saving…",
  saved: "Saved",
  failed: "Not saved",
};

interface Shown {
  kind: "conflict" | "gone";
  /** The file's text when the notice was raised; null when it could not be read. */
  text: string | null;
}

async function readNote(relative: string): Promise<string | null> {
  try {
    return await api.library_read_text(relative);
  } catch {
    return null;
  }
}

/**
 * The file's text comes back from the blocks as it was, but for white space
 * at its very end, which holds nothing of the person's.
 */
export function writesBackAsRead(file: string, written: string): boolean {
  return file.trimEnd() === written.trimEnd();
}

/** The sentence for the person's version kept beside a note that changed or went while the editor was leaving it. */
export function keptMineSentence(note: string, kind: "conflict" | "gone", copy: string): string {
  return kind === "gone"
    ? `“${note}” is no longer in your library, so your version of it is kept as “${copy}”.`
    : `“${note}” changed outside the app while you were editing it, so your version is kept beside it as “${copy}”.`;
}

/** "a", "a and b", "a, b and c"; past three, "a, b, c and more". */
function listed(names: string[]): string {
  const shown = names.length > 3 ? [...names.slice(0, 3), "more"] : names;
  return shown.length <= 1 ? (shown[0] ?? "") : `${shown.slice(0, -1).join(", ")} and ${shown[shown.length - 1]}`;
}

/** The sentence for a note the editor rewrote, naming what changed and the copy of the note as it was. */
export function rewrittenSentence(note: string, changed: string[], copy: string): string {
  const what = changed.length === 0 ? "" : `, which changed ${listed(changed)}`;
  return `“${note}” was rewritten by the editor${what}; the note as it was is kept as “${copy}”.`;
}

export const NOT_RENAMED = "This note was not renamed, because your changes are not saved in it yet.";

export function NoteEditor({ relative, theme, onClose, onRenamed, onError }: NoteEditorProps) {
  // The editing area is named after the note, so assistive technology says what is being edited.
  const editor = useCreateBlockNote({ schema: NOTE_SCHEMA, domAttributes: { editor: { "aria-label": baseName(relative) } } });
  const [status, setStatus] = useState<Status>("loading");
  const [notice, setNoticeState] = useState<Shown | null>(null);
  const [readOnly, setReadOnly] = useState(false);

  // What the asynchronous work reads; kept in refs so a timer or an event sees the latest.
  const live = useRef({
    mounted: true,
    applying: true,
    readable: false,
    disk: "",
    /** The kit's markdown of the blocks when they were last in step with the file. */
    saved: "",
    /** How the note writes its markdown, read from the file (3). */
    spelling: KIT_SPELLING,
    /** The disk text as the editor would write it back unchanged; null when that is the disk text (3). */
    rewritten: null as string | null,
    notice: null as Shown | null,
    savingBack: false,
    /** The editor is being left: the kit's markdown of it then, written without asking anyone (1). */
    leaving: null as { text: string } | null,
    /** The last text kept beside the note while leaving, so a write queued behind it keeps no second copy. */
    keptMine: null as string | null,
    /** The sentence for the note as it was, kept beside it, said once the editor's text is written (3). */
    rewrittenSaid: null as string | null,
    /**
     * A rename of this note is under way or done: the old name going is the note moving with its
     * text, not a note gone from under the person, so no change check asks and nothing is kept (2).
     */
    moving: false,
    onError,
  });
  live.current.onError = onError;
  const setNotice = (shown: Shown | null) => {
    live.current.notice = shown;
    setNoticeState(shown);
  };
  // The kit's markdown of the blocks, compared to tell the person's changes; what is written is it in the note's spelling.
  const markdown = () => live.current.leaving?.text ?? editor.blocksToMarkdownLossy(editor.document);
  const read = (text: string) => editor.blocksToMarkdownLossy(noteBlocks(editor, text));
  const written = (kit: string) => inSpelling(kit, live.current.spelling, read);
  const show = (next: Status) => {
    if (live.current.mounted) setStatus(next);
  };
  const note = baseName(relative);

  const load = (text: string) => {
    const state = live.current;
    state.applying = true;
    try {
      editor.replaceBlocks(editor.document, noteBlocks(editor, text));
      state.disk = text;
      state.spelling = spellingOf(text);
      state.saved = markdown();
      const back = written(state.saved);
      state.rewritten = writesBackAsRead(text, back) ? null : back;
    } finally {
      state.applying = false;
    }
  };

  // The person's version beside a note it cannot go into, when nobody is left to ask (1).
  const keepMineBeside = async (contents: string, kind: "conflict" | "gone") => {
    const state = live.current;
    try {
      const copy = await api.library_write_copy(relative, contents);
      state.keptMine = contents;
      sayKept(keptMineSentence(note, kind, baseName(copy)));
    } catch (error) {
      state.onError(errorText(error));
    }
  };

  // One write, after the file is read again to see that nobody else changed it.
  const write = async () => {
    const state = live.current;
    if (!state.readable) return;
    // The person's "Save it back": the file is meant to be missing.
    const expectAbsent = state.savingBack;
    state.savingBack = false;
    const kit = markdown();
    const contents = written(kit);
    if (state.leaving !== null && contents === state.keptMine) return;
    show("saving");
    const file = await readNote(relative);
    const unchanged = expectAbsent ? file === null || file === state.disk : file === state.disk;
    if (!unchanged) {
      const kind = file === null ? "gone" : "conflict";
      if (state.leaving !== null) {
        await keepMineBeside(contents, kind);
        return;
      }
      // Written or removed elsewhere since this editor last knew it: ask, never overwrite.
      // The content stays unsaved until the person answers.
      setNotice({ kind, text: file });
      autosaver.current?.markDirty();
      show("failed");
      return;
    }
    // The first write would lose what the blocks cannot hold: the note as it was goes beside it first (3).
    if (state.rewritten !== null && file !== null) {
      try {
        const changed = wouldChange(file, state.rewritten);
        const copy = baseName(await api.library_write_copy(relative, file));
        state.rewritten = null;
        state.rewrittenSaid = rewrittenSentence(note, changed, copy);
      } catch (error) {
        show("failed");
        state.onError(errorText(error));
        return;
      }
    }
    try {
      await api.library_write_text(relative, contents);
      state.disk = contents;
      state.saved = kit;
      show("saved");
      // Said above every view, not on the note's page: it stays where the person goes on leaving the note.
      if (state.rewrittenSaid !== null) sayKept(state.rewrittenSaid);
      state.rewrittenSaid = null;
    } catch (error) {
      show("failed");
      state.onError(errorText(error));
    }
  };

  const autosaver = useRef<Autosaver | null>(null);
  autosaver.current ??= new Autosaver(
    () => write(),
    () => live.current.notice !== null || !live.current.readable,
  );

  // Writes what the file does not hold yet, a failed write's text too; answers whether the file now holds it all.
  const writeWaiting = async (): Promise<boolean> => {
    const state = live.current;
    const saver = autosaver.current!;
    if (!state.readable) return true;
    if (markdown() !== state.saved) saver.markDirty();
    await saver.flush();
    return !saver.dirty && state.notice === null && markdown() === state.saved;
  };

  // What waits is written; what cannot go into the note is kept beside it (1).
  const writeOrKeep = async (text: string) => {
    const state = live.current;
    if (await writeWaiting()) return;
    const saver = autosaver.current!;
    // Saving waits for an answer nobody can give now.
    if (saver.dirty || state.notice !== null) {
      saver.cancel();
      const contents = written(text);
      if (contents !== state.keptMine) await keepMineBeside(contents, state.notice?.kind ?? "conflict");
    }
  };

  // Leaving the note (1); the page waits for it before it goes.
  const leave = () => {
    const state = live.current;
    if (state.leaving !== null || !state.readable) return;
    // Renamed with every word in its file: the editor of the new name has it all.
    if (state.moving && state.notice === null && markdown() === state.saved) return;
    const leaving = { text: editor.blocksToMarkdownLossy(editor.document) };
    state.leaving = leaving;
    finishing(writeOrKeep(leaving.text));
  };

  // Start: read and load; an unreadable note opens read-only.
  useEffect(() => {
    const state = live.current;
    state.mounted = true;
    state.leaving = null;
    api.library_read_text(relative).then(
      (text) => {
        if (!state.mounted) return;
        state.readable = true;
        load(text);
        setStatus("clean");
      },
      (error) => {
        if (!state.mounted) return;
        state.applying = false;
        setReadOnly(true);
        setStatus("failed");
        state.onError(errorText(error));
      },
    );
    return () => {
      state.mounted = false;
      // A change still waiting is written after the editor has gone; what cannot be is kept beside the note.
      leave();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [relative]);

  // Once shown, the keyboard is in the note, at its end, so words typed at
  // once (after New note above all) land in it rather than nowhere. A note
  // ending in a heading (a new note is its title alone) gets an empty line
  // below it to type on, which is no change of the person's until typed in.
  const placed = useRef(false);
  useEffect(() => {
    const state = live.current;
    if (status === "loading" || readOnly || placed.current || !state.readable) return;
    placed.current = true;
    const last = editor.document[editor.document.length - 1];
    let end = last?.id;
    if (last?.type === "heading") {
      state.applying = true;
      try {
        end = editor.insertBlocks([{ type: "paragraph" }], last, "after")[0]?.id;
        state.saved = markdown();
      } finally {
        state.applying = false;
      }
    }
    if (end !== undefined) editor.setTextCursorPosition(end, "end");
    editor.focus();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [status, readOnly, editor]);

  // The page is going (1): what the note shows is written, as when it is left, but the note stays open.
  useEffect(
    () =>
      whileUnwritten(async () => {
        const state = live.current;
        if (!state.readable || state.leaving !== null) return;
        await writeOrKeep(markdown());
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [relative],
  );

  // Changes outside the editor: nothing is compared while changes of its own wait or are written.
  useChanged(["files"], () => {
    const state = live.current;
    const saver = autosaver.current!;
    if (state.applying || !state.readable || state.leaving !== null || state.moving || saver.dirty || saver.saving) return;
    void readNote(relative).then((file) => {
      if (!state.mounted || state.leaving !== null || state.moving || saver.dirty || saver.saving) return;
      const outcome = decideChange(file, state.disk, markdown(), state.saved);
      if (outcome === "reload" && file !== null) load(file);
      else if (outcome === "gone" || outcome === "conflict") setNotice({ kind: outcome, text: file });
    });
  });

  const changed = () => {
    const state = live.current;
    if (state.applying || !state.readable || state.leaving !== null) return;
    // The kit may report a change for content put in from the file; that is no change of the person's.
    if (!autosaver.current!.dirty && markdown() === state.saved) return;
    setStatus(state.notice === null ? "saving" : "failed");
    autosaver.current!.touch();
  };

  const useOther = () => {
    const text = notice?.text;
    if (text === null || text === undefined) return;
    autosaver.current!.cancel();
    load(text);
    setNotice(null);
    setStatus("clean");
  };
  const keepMine = () => {
    const state = live.current;
    state.disk = notice?.text ?? "";
    // The person chose to write over the other version: nothing of it is to be kept.
    state.rewritten = null;
    setNotice(null);
    void autosaver.current!.saveNow();
  };
  const saveBack = () => {
    setNotice(null);
    live.current.savingBack = true;
    void autosaver.current!.saveNow();
  };

  const rename = async (text: string) => {
    const stem = text.trim();
    const [current] = splitExtension(note);
    if (stem === "" || stem === current) return;
    // The renamed note opens afresh from its file (2).
    if (!(await writeWaiting())) {
      onError(NOT_RENAMED);
      return;
    }
    live.current.moving = true;
    try {
      onRenamed(await api.library_rename(relative, stem));
    } catch (error) {
      live.current.moving = false;
      onError(errorText(error));
    }
  };

  return (
    <>
      <PageHeader
        variant="file"
        eyebrow="Note"
        title={note}
        onRename={(text) => void rename(text)}
        subtitle={SUBTITLES[status]}
        actions={
          <Button
            variant="secondary"
            onClick={() => {
              leave();
              onClose();
            }}
          >
            Done
          </Button>
        }
      />
      <PageBody>
        {notice?.kind === "conflict" && (
          <div className="note__notice">
            <Notice
              tone="warning"
              actions={
                <>
                  {notice.text !== null && (
                    <Button size="sm" onClick={useOther}>
                      Use the other version
                    </Button>
                  )}
                  <Button size="sm" variant="primary" onClick={keepMine}>
                    Keep mine
                  </Button>
                </>
              }
            >
              This note changed outside the app while you were editing it. Nothing has been overwritten yet.
            </Notice>
          </div>
        )}
        {notice?.kind === "gone" && (
          <div className="note__notice">
            <Notice
              tone="danger"
              actions={
                <Button size="sm" variant="primary" onClick={saveBack}>
                  Save it back
                </Button>
              }
            >
              This note is no longer in your library — it was moved, renamed, or deleted outside the app. Nothing here has been saved since.
            </Notice>
          </div>
        )}
        {status === "loading" && (
          <div className="note__loading">
            <Spinner />
          </div>
        )}
        <div className="note" hidden={status === "loading"}>
          <BlockNoteView editor={editor} theme={theme} editable={!readOnly} onChange={changed} />
        </div>
      </PageBody>
    </>
  );
}
