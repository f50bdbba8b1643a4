// The gate in front of the shell. useGate asks the core what the window has
// to show (the library choice and the vault's state), asks again when the lock
// changes, keeps the idle signal going while the records are open, and drops
// the page's one error when they lock. Gate then shows, in this order: the
// empty opening frame until both have answered (or, when one could not, why,
// with a way to ask again), the unlock screen while protected records are
// locked, the question of where the library is while records exist without
// their folder, the first-run screens while no library is chosen (or while the
// showcase previews them), else its children: the shell.
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { RestoreAtStartNotice } from "../backup/RestoreAtStartNotice";
import { api } from "../commands";
import type { ErrorRoute } from "../errors";
import { useChanged } from "../events";
import { FindLibraryScreen } from "../firstrun/FindLibraryScreen";
import { FirstRunScreen } from "../firstrun/FirstRunScreen";
import { DropZone } from "../importing/DropZone";
import type { Importer } from "../importing/useImporter";
import { Button, Notice } from "../primitives";
import { errorText } from "../sentences";
import type { FirstRun, VaultState } from "../types";
import { UnlockScreen } from "../unlock/UnlockScreen";
import { ReloadedNotice } from "./ReloadedNotice";
import { useIdleTouch } from "./useIdleTouch";

/** The core's answers the gate decides on, and the means to ask for them again. */
export interface GateAnswers {
  /** Null until the core has answered. */
  firstRun: FirstRun | null;
  vault: VaultState | null;
  /** The sentence of a failed answer at start-up, shown by the opening frame. */
  startFailure: string | null;
  readFirstRun: () => Promise<void>;
  readVault: () => Promise<void>;
  /** Asks again for what has not been answered. */
  tryAgain: () => void;
}

export function useGate(errors: ErrorRoute): GateAnswers {
  const { reportError, dismiss: dismissError } = errors;
  const [firstRun, setFirstRun] = useState<FirstRun | null>(null);
  const [vault, setVault] = useState<VaultState | null>(null);
  // A failed answer at start-up also keeps its sentence here, so the opening
  // frame can say why nothing shows and offer to ask again; the banner belongs
  // to the shell, which cannot show without both answers.
  const [startFailure, setStartFailure] = useState<string | null>(null);
  const startFailed = useCallback(
    (error: unknown) => {
      reportError(error);
      setStartFailure(errorText(error));
    },
    [reportError],
  );
  const readFirstRun = useCallback(() => api.library_first_run().then(setFirstRun, startFailed), [startFailed]);
  const readVault = useCallback(() => api.vault_state().then(setVault, startFailed), [startFailed]);
  useEffect(() => {
    void readFirstRun();
    void readVault();
  }, [readFirstRun, readVault]);
  useChanged(["lock"], () => void readVault());
  // What was said before the records locked was about work the lock ended: it
  // does not come back as the banner once they are open again.
  const locked = vault !== null && vault.protected && !vault.unlocked;
  useEffect(() => {
    if (locked) dismissError();
  }, [locked, dismissError]);
  useIdleTouch(vault?.unlocked === true);
  const tryAgain = () => {
    setStartFailure(null);
    dismissError();
    if (firstRun === null) void readFirstRun();
    if (vault === null) void readVault();
  };
  return { firstRun, vault, startFailure, readFirstRun, readVault, tryAgain };
}

export interface GateProps {
  answers: GateAnswers;
  errors: ErrorRoute;
  /** The one importer, for the first-run screens and their drop zone. */
  importer: Importer;
  /** Reads the library's files again once the records open or a library is taken. */
  refreshFiles: () => Promise<void>;
  /** The person took a library folder that holds none of the records' files: not asked again in this window. */
  tookAnyway: boolean;
  onTookAnyway: () => void;
  /** The showcase shows the first-run screens over a chosen library. */
  preview: boolean;
  onPreviewEnd: () => void;
  /** The shell. */
  children: ReactNode;
}

export function Gate({
  answers,
  errors,
  importer,
  refreshFiles,
  tookAnyway,
  onTookAnyway,
  preview,
  onPreviewEnd,
  children,
}: GateProps) {
  const { firstRun, vault, startFailure, readFirstRun, readVault, tryAgain } = answers;
  if (firstRun === null || vault === null) {
    if (startFailure === null) return <div className="opening" />;
    return (
      <div className="opening">
        <div className="opening__panel" role="alert">
          <h1 className="opening__title">Quillomere could not open</h1>
          {/* The sentence may name a file and its folder: selectable, to be found and mended. */}
          <Notice tone="danger">
            <span className="opening__failure" data-selectable>
              {startFailure}
            </span>
          </Notice>
          <div className="opening__actions">
            <Button variant="primary" onClick={tryAgain}>
              Try again
            </Button>
          </div>
        </div>
      </div>
    );
  }

  if (vault.protected && !vault.unlocked) {
    return (
      <UnlockScreen
        waiting={vault.waiting}
        notice={
          <>
            <ReloadedNotice />
            <RestoreAtStartNotice />
          </>
        }
        onUnlocked={() => {
          void readVault();
          // Only open records tell whether the library folder holds their files.
          void readFirstRun();
          void refreshFiles();
        }}
      />
    );
  }

  // Records that have lost their library folder: ask where it is now rather
  // than make it again empty or start the first run over. A folder that holds
  // none of their files is asked about too, until the person takes it anyway.
  const lost = firstRun.chosen ? firstRun.missing || (firstRun.holds_none && !tookAnyway) : firstRun.records;
  if (!preview && lost) {
    return (
      <FindLibraryScreen
        start={firstRun}
        onChosen={(anyway) => {
          if (anyway) onTookAnyway();
          // What the loads said while the library could not be found is over;
          // they ask again now and say anything still wrong.
          errors.dismiss();
          void readFirstRun();
          void refreshFiles();
        }}
      />
    );
  }

  if (!firstRun.chosen || preview) {
    return (
      <>
        <FirstRunScreen
          start={firstRun}
          importer={importer}
          preview={preview}
          problem={errors.error && { message: errors.error.message, dismiss: errors.dismiss }}
          onChosen={() => {
            if (preview) {
              onPreviewEnd();
              return;
            }
            void readFirstRun();
            void refreshFiles();
          }}
          onLockChanged={() => void readVault()}
          onError={errors.reportError}
        />
        {!preview && <DropZone importer={importer} />}
      </>
    );
  }

  return children;
}
