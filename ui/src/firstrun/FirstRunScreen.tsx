// The first time the application opens: three steps in one centred panel
// that fix where the library folder lives, add the first documents and offer
// to lock the records with a passphrase. As a preview (from the components
// screen) it walks the same steps and changes nothing. Every failure of a step
// goes to the App's error route, and the App hands the current error back so
// the panel shows it at once rather than only once the shell appears.
import { FolderOpen } from "lucide-react";
import { useState, type ReactNode } from "react";
import { api } from "../commands";
import { chooseToOpen } from "../dialogs";
import { asList, type Importer } from "../importing/useImporter";
import { Button, Notice, Spinner } from "../primitives";
import type { FirstRun } from "../types";
import { PassphraseSetup } from "../vault/PassphraseSetup";

const MOVING_NOTE = "Moving from another computer? Skip this, and restore your backup in Settings → Backup.";

/** The chosen folder with the proposed folder's last named part inside it. */
export function composeLibraryPath(proposed: string, chosen: string): string {
  const parts = proposed.split(/[\\/]/).filter((p) => p !== "");
  const last = parts.length > 0 ? parts[parts.length - 1] : "Quillomere";
  const separator = chosen.includes("\\") ? "\\" : "/";
  return `${chosen}${separator}${last}`;
}

export interface FirstRunProblem {
  message: string;
  dismiss: () => void;
}

export interface FirstRunScreenProps {
  start: FirstRun;
  importer: Importer;
  preview?: boolean;
  onChosen: () => void;
  onLockChanged: () => void;
  onError: (error: unknown) => void;
  /** The App's current error, shown at the top of the panel. */
  problem?: FirstRunProblem | null;
}

export function FolderLine({ path }: { path: string }) {
  return (
    <div className="opening__path">
      <FolderOpen size={16} strokeWidth={1.5} aria-hidden="true" />
      <span data-selectable>{path}</span>
    </div>
  );
}

/** The App's current error at the top of an opening panel, with its way to dismiss it. */
export function ProblemNotice({ problem }: { problem: FirstRunProblem | null }) {
  if (problem === null) return null;
  return (
    <div role="alert">
      <Notice
        tone="danger"
        onDismiss={problem.dismiss}
      >
        {problem.message}
      </Notice>
    </div>
  );
}

export function FirstRunScreen({
  start,
  importer,
  preview = false,
  onChosen,
  onLockChanged,
  onError,
  problem = null,
}: FirstRunScreenProps) {
  const [path, setPath] = useState(start.proposed);
  const [cloud, setCloud] = useState(start.cloud_provider);
  const [settingUp, setSettingUp] = useState(false);
  const [folderDone, setFolderDone] = useState(false);
  const [documentsDone, setDocumentsDone] = useState(false);
  const [added, setAdded] = useState(false);

  const adoptFolder = async () => {
    if (preview) {
      setFolderDone(true);
      return;
    }
    setSettingUp(true);
    try {
      await api.library_choose_root(path);
      setFolderDone(true);
    } catch (e) {
      onError(e);
    } finally {
      setSettingUp(false);
    }
  };

  const chooseFolder = async () => {
    let chosen: string[];
    try {
      chosen = asList(await chooseToOpen({ title: "Choose where to keep your documents", directory: true, multiple: false }));
    } catch (e) {
      onError(e);
      return;
    }
    if (chosen.length === 0 || chosen[0] === "") return;
    const next = composeLibraryPath(start.proposed, chosen[0]);
    setPath(next);
    setCloud(next === start.proposed ? start.cloud_provider : null);
  };

  const chooseDocuments = async () => {
    let chosen: string[];
    try {
      chosen = asList(await chooseToOpen({ title: "Choose documents to add", multiple: true }));
    } catch (e) {
      onError(e);
      return;
    }
    if (chosen.length === 0) return;
    try {
      await importer.run(chosen);
    } catch (e) {
      onError(e);
    }
    setAdded(true);
  };

  let step: ReactNode;
  if (!folderDone) {
    step = (
      <>
        <h1 className="opening__title">Where should your documents live?</h1>
        <p className="opening__lead">
          Quillomere works inside one folder. Every document you add lives there, and it never goes looking through the
          rest of your computer.
        </p>
        <FolderLine path={path} />
        {cloud !== null && (
          <Notice tone="warning">
            This folder is inside {cloud}, so anything you add will be copied there. That is a fine choice if you meant
            it, and it is how the same library reaches another computer. Windows often puts Documents inside {cloud}{" "}
            without asking, so it is worth knowing before you start.
          </Notice>
        )}
        <p className="opening__lead">
          When you add a document, Quillomere copies it into this folder and leaves your original exactly where it is.
        </p>
        <p className="opening__lead">
          A connected AI never receives your actual documents. It receives only the extracted details from the
          documents you allow. You choose how much it can see and how long that lasts. Quillomere keeps a record of
          everything the AI has tried to access from it, even the rejected requests.
        </p>
        <div className="opening__actions">
          <Button variant="primary" disabled={settingUp} onClick={() => void adoptFolder()}>
            {settingUp ? "Setting up…" : "Use this folder"}
          </Button>
          <Button variant="secondary" disabled={settingUp} onClick={() => void chooseFolder()}>
            Choose a different folder
          </Button>
        </div>
      </>
    );
  } else if (!documentsDone) {
    const progress = importer.progress;
    step = (
      <>
        <h1 className="opening__title">Add your first documents</h1>
        <p className="opening__lead">
          Drop them anywhere on this window, or pick them. Bank statements are what Quillomere reads today — it works
          out the figures itself, with no AI involved.
        </p>
        <FolderLine path={path} />
        {!added && <p className="opening__note">{MOVING_NOTE}</p>}
        {progress !== null && (
          <p className="opening__note">
            <Spinner /> Adding {progress.done} of {progress.total}…
          </p>
        )}
        <div className="opening__actions">
          <Button variant="primary" disabled={preview} onClick={() => void chooseDocuments()}>
            Choose documents
          </Button>
          <Button variant="secondary" onClick={() => setDocumentsDone(true)}>
            {added ? "Continue" : "I'll do this later"}
          </Button>
        </div>
      </>
    );
  } else if (preview) {
    step = (
      <>
        <h1 className="opening__title">Lock your records?</h1>
        <p className="opening__lead">
          The real step offers to set a passphrase here. Preview stops short of it, because setting one encrypts this
          computer's records for real and preview changes nothing.
        </p>
        <div className="opening__actions">
          <Button variant="primary" onClick={onChosen}>
            Close preview
          </Button>
        </div>
      </>
    );
  } else {
    step = (
      <PassphraseSetup
        mode="set"
        cancelLabel="Not now"
        onEncrypted={onLockChanged}
        onFinished={onChosen}
        render={({ title, body, actions }) => (
          <>
            <h1 className="opening__title">{title}</h1>
            <p className="opening__lead">
              Locked: the figures and text Quillomere read from your documents.
              <br />
              Not locked: the PDFs in your folder.
              <br />
              If you lose the passphrase, nothing can open it.
            </p>
            {body}
            <p className="opening__note">{MOVING_NOTE}</p>
            <div className="opening__actions">{actions}</div>
          </>
        )}
      />
    );
  }

  return (
    <div className="opening">
      <div className="opening__panel">
        {preview && (
          <Notice
            actions={
              <Button size="sm" variant="secondary" onClick={onChosen}>
                Close preview
              </Button>
            }
          >
            Preview. Nothing here changes anything — the folder is not saved and no document is added.
          </Notice>
        )}
        <ProblemNotice problem={problem} />
        {step}
      </div>
    </div>
  );
}
