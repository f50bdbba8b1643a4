// The start when records exist but their library folder cannot be had: the
// saved folder went missing, the saved folder holds none of the files the
// records name, or the file that named it was removed. It never makes a folder
// again without a word and never starts the first run over: the person says
// where the library is now (that folder is taken as it stands, nothing copied
// or moved), or starts an empty one in the place shown. A folder offered or
// chosen that holds none of the records' files is said to be so before it is
// taken, and taking it then is the person's own choice. The records and their
// lock are not touched either way. A failure of its own choices shows in the
// panel; what the page's loads said before (the library cannot be found) is
// what this screen is about, so it does not repeat it.
import { useState } from "react";
import { api } from "../commands";
import { chooseToOpen } from "../dialogs";
import { asList } from "../importing/useImporter";
import { Button, Notice } from "../primitives";
import { errorText } from "../sentences";
import type { FirstRun } from "../types";
import { FolderLine, ProblemNotice } from "./FirstRunScreen";

export const HOLDS_NONE = "This folder does not hold the documents Quillomere knows about.";

export interface FindLibraryScreenProps {
  /** The `library_first_run` answer: `missing` or `holds_none` for the saved folder, or `records` without one. */
  start: FirstRun;
  /** A folder was adopted (`anyway`: one said to hold none of the records' files); the App reads `library_first_run` again. */
  onChosen: (anyway: boolean) => void;
}

export function FindLibraryScreen({ start, onChosen }: FindLibraryScreenProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // A folder the person chose that holds none of the records' files, until they take it or choose again.
  const [doubt, setDoubt] = useState<string | null>(null);
  const onError = (e: unknown) => setError(errorText(e));
  const missing = start.chosen && start.missing;
  const empty = start.chosen && !start.missing && start.holds_none;

  const adopt = async (path: string, anyway: boolean) => {
    setBusy(true);
    setError(null);
    try {
      await api.library_choose_root(path);
      onChosen(anyway);
    } catch (e) {
      onError(e);
    } finally {
      setBusy(false);
    }
  };

  const chooseWhereItIs = async () => {
    let chosen: string[];
    try {
      chosen = asList(
        await chooseToOpen({ title: "Choose the folder that holds your library", directory: true, multiple: false }),
      );
    } catch (e) {
      onError(e);
      return;
    }
    if (chosen.length === 0 || chosen[0] === "") return;
    const path = chosen[0];
    setBusy(true);
    setError(null);
    let holdsNone: boolean;
    try {
      holdsNone = (await api.library_check_root(path)).holds_none;
    } catch (e) {
      onError(e);
      setBusy(false);
      return;
    }
    setBusy(false);
    if (holdsNone) {
      setDoubt(path);
      return;
    }
    setDoubt(null);
    await adopt(path, false);
  };

  const chooseButton = (
    <Button variant="primary" disabled={busy} onClick={() => void chooseWhereItIs()}>
      {busy ? "Setting up…" : "Choose where it is now"}
    </Button>
  );

  let body;
  let second;
  if (doubt !== null) {
    body = (
      <>
        <h1 className="opening__title">That folder does not hold your documents</h1>
        <p className="opening__lead">{HOLDS_NONE}</p>
        <FolderLine path={doubt} />
        <p className="opening__lead">
          Choose the folder where they are now. Or use this one anyway: the documents it does not hold then show as
          removed, and nothing is copied or moved.
        </p>
        <p className="opening__note">Your records and their lock stay as they are either way.</p>
      </>
    );
    second = (
      <Button variant="secondary" disabled={busy} onClick={() => void adopt(doubt, true)}>
        Use it anyway
      </Button>
    );
  } else if (missing) {
    body = (
      <>
        <h1 className="opening__title">Your library folder is missing</h1>
        <p className="opening__lead">Quillomere cannot find the folder that held your documents:</p>
        <FolderLine path={start.proposed} />
        <p className="opening__lead">
          If you moved it, choose where it is now: Quillomere takes that folder as it stands, and copies or moves
          nothing. If it is on a drive that is not connected, connect the drive first. Or start an empty library
          where it was.
        </p>
        <p className="opening__note">Your records and their lock stay as they are either way.</p>
      </>
    );
    second = (
      // An empty library holds none of the records' files by the person's own choice.
      <Button variant="secondary" disabled={busy} onClick={() => void adopt(start.proposed, true)}>
        Start an empty one there
      </Button>
    );
  } else if (empty) {
    body = (
      <>
        <h1 className="opening__title">Your documents are not in your library folder</h1>
        <p className="opening__lead">{HOLDS_NONE}</p>
        <FolderLine path={start.proposed} />
        <p className="opening__lead">
          If you moved them, choose where they are now: Quillomere takes that folder as it stands, and copies or moves
          nothing. If they are on a drive that is not connected, connect the drive first. Or go on with this folder as
          it is: the documents it does not hold show as removed.
        </p>
        <p className="opening__note">Your records and their lock stay as they are either way.</p>
      </>
    );
    second = (
      <Button variant="secondary" disabled={busy} onClick={() => void adopt(start.proposed, true)}>
        Use it anyway
      </Button>
    );
  } else {
    body = (
      <>
        <h1 className="opening__title">Where is your library folder?</h1>
        <p className="opening__lead">
          Your records are on this computer, but Quillomere no longer knows which folder holds your documents.
          Choose where it is now. Quillomere takes that folder as it stands, and copies or moves nothing.
        </p>
        <p className="opening__lead">If it is in the usual place, use that folder:</p>
        <FolderLine path={start.proposed} />
        {start.holds_none && <Notice tone="warning">{HOLDS_NONE}</Notice>}
        <p className="opening__note">Your records and their lock stay as they are.</p>
      </>
    );
    second = (
      <Button variant="secondary" disabled={busy} onClick={() => void adopt(start.proposed, start.holds_none)}>
        {start.holds_none ? "Use it anyway" : "Use this folder"}
      </Button>
    );
  }

  return (
    <div className="opening">
      <div className="opening__panel">
        <ProblemNotice problem={error === null ? null : { message: error, dismiss: () => setError(null) }} />
        {body}
        <div className="opening__actions">
          {chooseButton}
          {second}
        </div>
      </div>
    </div>
  );
}
