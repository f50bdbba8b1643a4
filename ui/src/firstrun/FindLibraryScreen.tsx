// The start when records exist but their library folder cannot be had: the
// saved folder went missing, or the file that named it was removed. It never
// makes a folder again without a word and never starts the first run over:
// the person says where the library is now (that folder is taken as it
// stands, nothing copied or moved), or starts an empty one in the place shown.
// The records and their lock are not touched either way. A failure of its own
// choices shows in the panel; what the page's loads said before (the library
// cannot be found) is what this screen is about, so it does not repeat it.
import { useState } from "react";
import { api } from "../commands";
import { chooseToOpen } from "../dialogs";
import { asList } from "../importing/useImporter";
import { Button } from "../primitives";
import { errorText } from "../sentences";
import type { FirstRun } from "../types";
import { FolderLine, ProblemNotice } from "./FirstRunScreen";

export interface FindLibraryScreenProps {
  /** The `library_first_run` answer: `missing` (the saved folder is gone) or `records` without a saved folder. */
  start: FirstRun;
  /** A folder was adopted; the App reads `library_first_run` again. */
  onChosen: () => void;
}

export function FindLibraryScreen({ start, onChosen }: FindLibraryScreenProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const onError = (e: unknown) => setError(errorText(e));
  const missing = start.chosen && start.missing;

  const adopt = async (path: string) => {
    setBusy(true);
    setError(null);
    try {
      await api.library_choose_root(path);
      onChosen();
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
    await adopt(chosen[0]);
  };

  return (
    <div className="opening">
      <div className="opening__panel">
        <ProblemNotice problem={error === null ? null : { message: error, dismiss: () => setError(null) }} />
        {missing ? (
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
        ) : (
          <>
            <h1 className="opening__title">Where is your library folder?</h1>
            <p className="opening__lead">
              Your records are on this computer, but Quillomere no longer knows which folder holds your documents.
              Choose where it is now. Quillomere takes that folder as it stands, and copies or moves nothing.
            </p>
            <p className="opening__lead">If it is in the usual place, use that folder:</p>
            <FolderLine path={start.proposed} />
            <p className="opening__note">Your records and their lock stay as they are.</p>
          </>
        )}
        <div className="opening__actions">
          <Button variant="primary" disabled={busy} onClick={() => void chooseWhereItIs()}>
            {busy ? "Setting up…" : "Choose where it is now"}
          </Button>
          <Button variant="secondary" disabled={busy} onClick={() => void adopt(start.proposed)}>
            {missing ? "Start an empty one there" : "Use this folder"}
          </Button>
        </div>
      </div>
    </div>
  );
}
