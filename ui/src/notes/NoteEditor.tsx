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
import { errorText } from "../sentences";
import { Autosaver } from "./autosaver";
import { decideChange } from "./changes";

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
    saved: "",
    notice: null as Shown | null,
    savingBack: false,
    onError,
  });
  live.current.onError = onError;
  const setNotice = (shown: Shown | null) => {
    live.current.notice = shown;
    setNoticeState(shown);
  };
  const markdown = () => editor.blocksToMarkdownLossy(editor.document);
  const show = (next: Status) => {
    if (live.current.mounted) setStatus(next);
  };

  const load = (text: string) => {
    const state = live.current;
    state.applying = true;
    try {
      editor.replaceBlocks(editor.document, editor.tryParseMarkdownToBlocks(text));
      state.disk = text;
      state.saved = markdown();
    } finally {
      state.applying = false;
    }
  };

  // One write, after the file is read again to see that nobody else changed it.
  const write = async () => {
    const state = live.current;
    if (!state.readable) return;
    // The person's "Save it back": the file is meant to be missing.
    const expectAbsent = state.savingBack;
    state.savingBack = false;
    const contents = markdown();
    show("saving");
    const file = await readNote(relative);
    const unchanged = expectAbsent ? file === null || file === state.disk : file === state.disk;
    if (!unchanged) {
      // Written or removed elsewhere since this editor last knew it: ask, never overwrite.
      // The content stays unsaved until the person answers; after closing, nobody is asked and nothing is written.
      if (state.mounted) {
        setNotice({ kind: file === null ? "gone" : "conflict", text: file });
        autosaver.current?.markDirty();
      }
      show("failed");
      return;
    }
    try {
      await api.library_write_text(relative, contents);
      state.disk = contents;
      state.saved = contents;
      show("saved");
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

  // Start: read and load; an unreadable note opens read-only.
  useEffect(() => {
    const state = live.current;
    state.mounted = true;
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
    const saver = autosaver.current!;
    return () => {
      state.mounted = false;
      // A change still waiting is written after the editor has gone.
      void saver.flush();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [relative]);

  // Changes outside the editor: nothing is compared while changes of its own wait or are written.
  useChanged(["files"], () => {
    const state = live.current;
    const saver = autosaver.current!;
    if (state.applying || !state.readable || saver.dirty || saver.saving) return;
    void readNote(relative).then((file) => {
      if (!state.mounted || saver.dirty || saver.saving) return;
      const outcome = decideChange(file, state.disk, markdown(), state.saved);
      if (outcome === "reload" && file !== null) load(file);
      else if (outcome === "gone" || outcome === "conflict") setNotice({ kind: outcome, text: file });
    });
  });

  const changed = () => {
    const state = live.current;
    if (state.applying || !state.readable) return;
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
    live.current.disk = notice?.text ?? "";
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
    const [current] = splitExtension(baseName(relative));
    if (stem === "" || stem === current) return;
    await autosaver.current!.flush();
    try {
      onRenamed(await api.library_rename(relative, stem));
    } catch (error) {
      onError(errorText(error));
    }
  };

  return (
    <>
      <PageHeader
        variant="file"
        eyebrow="Note"
        title={baseName(relative)}
        onRename={(text) => void rename(text)}
        subtitle={SUBTITLES[status]}
        actions={
          <Button
            variant="secondary"
            onClick={() => {
              void autosaver.current!.flush();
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
