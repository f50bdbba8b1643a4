// The Backup section of Settings: save one encrypted file holding everything,
// check that a backup file is whole, restore one in two steps (the core opens
// and stages it, the person reads what will change and confirms), and undo the
// last restore while the application stays open. Each secret is asked for when
// it is needed; after a passphrase change the section offers a fresh backup
// made with the new one, without asking for it again.
//
// Restore states, as this section sees the core's prepared restore:
//
//   idle --choose file, inspect--> asking (SecretDialog) --prepare ok--> planned
//   planned --Restore--> applying --ok--> idle (applied shown, undo offered)
//   applying --failure--> planned (sentence in the dialog)
//   planned --Cancel / close--> idle, and the core drops the staging
//
// Leaving the screen while planned leaves the core's restore prepared; a lock
// drops it there.
import { useCallback, useEffect, useState } from "react";
import { api } from "../commands";
import { chooseToOpen, chooseToSave, type DialogFilter } from "../dialogs";
import { ActionNotice, Button, Dialog, Notice } from "../primitives";
import { errorText, NOT_A_BACKUP_SENTENCE } from "../sentences";
import type { BackupReport, RestoreApplied, RestorePrepared, VaultState } from "../types";
import { PassphraseSetup } from "../vault/PassphraseSetup";
import {
  appliedText,
  backupFileName,
  backupMoment,
  backupSummary,
  leftOutText,
  missingText,
  rememberFolder,
  restorePlanLines,
  undoLead,
} from "./backupTexts";
import { LARGE_LIBRARY_HINT, SecretDialog } from "./SecretDialog";
import { useHeldOpen } from "./useHeldOpen";

const BACKUP_FILTER: DialogFilter = { name: "Quillomere backup", extensions: ["quilbackup"] };
const OLDER_FILTER: DialogFilter = { name: "Older Quillomere backup", extensions: ["db", "backup"] };

type Result = { kind: "made"; path: string; report: BackupReport } | { kind: "checked"; report: BackupReport };

interface RestoreTarget {
  source: string;
  /** Null for a file that may be an older backup of the records alone. */
  madeAt: string | null;
  undo: boolean;
  /** The passphrase in force opens it (false for an undo copy made under the lock a restore replaced). */
  currentLock: boolean;
}

export interface BackupSectionProps {
  lock: VaultState;
  /** A passphrase just set by a change in Settings, until the fresh-backup offer is answered. */
  fresh: string | null;
  onFreshDone: () => void;
  onLockChanged: () => void;
}

/** The path chosen in a save dialog for a new backup, or null when cancelled. */
function chooseDestination(): Promise<string | null> {
  return chooseToSave({ title: "Save a backup of everything", defaultPath: backupFileName(), filters: [BACKUP_FILTER] });
}

/** One file chosen in an open dialog, or null. */
async function chooseOne(title: string, filters: DialogFilter[]): Promise<string | null> {
  const chosen = await chooseToOpen({ title, multiple: false, filters });
  return typeof chosen === "string" ? chosen : null;
}

export function BackupSection({ lock, fresh, onFreshDone, onLockChanged }: BackupSectionProps) {
  const [makeDestination, setMakeDestination] = useState<string | null>(null);
  const [checkTarget, setCheckTarget] = useState<{ source: string; madeAt: string } | null>(null);
  const [restoreTarget, setRestoreTarget] = useState<RestoreTarget | null>(null);
  const [plan, setPlan] = useState<RestorePrepared | null>(null);
  const [restoring, setRestoring] = useState(false);
  const [restoreError, setRestoreError] = useState<string | null>(null);
  const [applied, setApplied] = useState<RestoreApplied | null>(null);
  const [result, setResult] = useState<Result | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [undoCopy, setUndoCopy] = useState<string | null>(null);
  const [askSetFirst, setAskSetFirst] = useState(false);
  const [setupOpen, setSetupOpen] = useState(false);
  const [continueAfterSetup, setContinueAfterSetup] = useState(false);
  const [freshWorking, setFreshWorking] = useState(false);

  const readUndoCopy = useCallback(() => {
    api.backup_undo_copy().then(setUndoCopy, () => setUndoCopy(null));
  }, []);
  useEffect(readUndoCopy, [readUndoCopy]);

  const fail = (e: unknown) => setError(errorText(e));
  // Each action's notices replace those of the action before, so a success
  // is never read as the answer to a later action.
  const startAction = () => {
    setError(null);
    setResult(null);
    setApplied(null);
  };

  const made = (destination: string, report: BackupReport) => {
    rememberFolder(destination);
    setResult({ kind: "made", path: destination, report });
  };

  // Making a backup.
  const askDestination = async () => {
    try {
      const path = await chooseDestination();
      if (path !== null) setMakeDestination(path);
    } catch (e) {
      fail(e);
    }
  };
  const backUpNow = () => {
    startAction();
    if (!lock.protected) setAskSetFirst(true);
    else void askDestination();
  };

  // Checking a backup.
  const checkOne = async () => {
    startAction();
    try {
      const source = await chooseOne("Choose a backup to check", [BACKUP_FILTER]);
      if (source === null) return;
      const info = await api.backup_inspect(source);
      setCheckTarget({ source, madeAt: info.made_at });
    } catch (e) {
      fail(e);
    }
  };

  // Restoring and undoing: the first look at the file.
  const startRestore = async (undo: boolean) => {
    startAction();
    let source: string | null;
    try {
      source = undo ? undoCopy : await chooseOne("Choose a backup to restore", [BACKUP_FILTER, OLDER_FILTER]);
    } catch (e) {
      fail(e);
      return;
    }
    if (source === null) return;
    try {
      const info = await api.backup_inspect(source);
      setRestoreTarget({ source, madeAt: info.made_at, undo, currentLock: info.current_lock });
    } catch (e) {
      if (errorText(e) === NOT_A_BACKUP_SENTENCE)
        setRestoreTarget({ source, madeAt: null, undo: false, currentLock: true });
      else fail(e);
    }
  };

  const closePlan = () => {
    setPlan(null);
    setRestoreError(null);
    api.backup_restore_cancel().catch(() => {});
  };
  const planHold = useHeldOpen(restoring, closePlan);

  const apply = async () => {
    setRestoring(true);
    setRestoreError(null);
    try {
      const reply = await api.backup_restore_apply();
      setPlan(null);
      setApplied(reply);
      if (reply.adopted) onLockChanged();
    } catch (e) {
      setRestoreError(errorText(e));
    } finally {
      setRestoring(false);
      readUndoCopy();
    }
  };

  // The fresh backup after a passphrase change.
  const freshHold = useHeldOpen(freshWorking, onFreshDone);
  const freshBackup = async () => {
    startAction();
    let path: string | null;
    try {
      path = await chooseDestination();
    } catch (e) {
      fail(e);
      return;
    }
    if (path === null || fresh === null) return;
    setFreshWorking(true);
    try {
      made(path, await api.backup_make(path, fresh, false));
    } catch (e) {
      fail(e);
    } finally {
      setFreshWorking(false);
      onFreshDone();
    }
  };

  const report = result?.report ?? null;
  let secretDialog = null;
  if (makeDestination !== null) {
    secretDialog = (
      <SecretDialog
        title="Back up everything"
        lead="Your passphrase encrypts the backup. On another computer it is what this backup will ask for, along with your recovery key."
        action="Back up"
        working="Backing up…"
        onSubmit={async (secret, recovery) => {
          made(makeDestination, await api.backup_make(makeDestination, secret, recovery));
          setMakeDestination(null);
        }}
        onClose={() => setMakeDestination(null)}
      />
    );
  } else if (checkTarget !== null) {
    secretDialog = (
      <SecretDialog
        title="Check a backup"
        lead={`Made on ${backupMoment(checkTarget.madeAt)}. Type the passphrase you had then, or use your recovery key.`}
        action="Check it"
        working="Checking…"
        onSubmit={async (secret, recovery) => {
          setResult({ kind: "checked", report: await api.backup_check(checkTarget.source, secret, recovery) });
          setCheckTarget(null);
        }}
        onClose={() => setCheckTarget(null)}
      />
    );
  } else if (restoreTarget !== null) {
    let lead: string;
    if (restoreTarget.undo) lead = undoLead(restoreTarget.currentLock);
    else if (restoreTarget.madeAt === null) lead = "This looks like an older backup that holds your records only. Type your passphrase.";
    else lead = `Made on ${backupMoment(restoreTarget.madeAt)}. Type the passphrase you had then, or use your recovery key.`;
    secretDialog = (
      <SecretDialog
        title={restoreTarget.undo ? "Undo the last restore" : "Restore from a backup"}
        lead={lead}
        action="Continue"
        working="Checking…"
        onSubmit={async (secret, recovery) => {
          setPlan(await api.backup_restore_prepare(restoreTarget.source, secret, recovery));
          setRestoreTarget(null);
        }}
        onClose={() => setRestoreTarget(null)}
      />
    );
  }

  return (
    <div className="stack">
      <p className="field__hint">
        One file with everything: your records, every document and note, and the trash. The backup file is encrypted as
        a whole with your passphrase, so keep it anywhere — a USB drive, another disk, a cloud folder.
      </p>
      <div className="inline">
        <Button variant="outline" onClick={backUpNow}>
          Back up now
        </Button>
        <Button variant="outline" onClick={() => void checkOne()}>
          Check a backup
        </Button>
        <Button variant="outline" onClick={() => void startRestore(false)}>
          Restore from a backup
        </Button>
        {undoCopy !== null && (
          <Button variant="outline" onClick={() => void startRestore(true)}>
            Undo the last restore
          </Button>
        )}
      </div>
      <p className="field__hint">
        Your passphrase opens a backup on this computer. On another computer, use the passphrase you had when it was
        made, or your recovery key.
      </p>
      {error !== null && (
        <ActionNotice tone="warning" at={error}>
          {error}
        </ActionNotice>
      )}
      {result?.kind === "made" && (
        <ActionNotice at={result}>
          Backed up to <span data-selectable>{result.path}</span>. {backupSummary(result.report)}
        </ActionNotice>
      )}
      {result?.kind === "checked" && (
        <ActionNotice at={result}>
          This backup is whole. Made on {backupMoment(result.report.made_at)}
          {result.report.device !== null && ` on ${result.report.device}`}: {backupSummary(result.report)}
        </ActionNotice>
      )}
      {report !== null && report.missing.length > 0 && (
        <ActionNotice tone="warning" at={report}>
          {missingText(report.missing)}
        </ActionNotice>
      )}
      {report !== null && report.left_out.length > 0 && (
        <ActionNotice tone="warning" at={report}>
          {leftOutText(report.left_out)}
        </ActionNotice>
      )}
      {applied !== null && <ActionNotice at={applied}>{appliedText(applied)}</ActionNotice>}

      {secretDialog}

      <Dialog
        key={`plan-${planHold.key}`}
        open={plan !== null}
        title="Restore this backup?"
        onClose={() => {
          if (plan !== null) planHold.onClose();
        }}
        actions={
          <>
            <Button variant="secondary" disabled={restoring} onClick={closePlan}>
              Cancel
            </Button>
            <Button variant="primary" disabled={restoring} onClick={() => void apply()}>
              {restoring ? "Restoring…" : "Restore"}
            </Button>
          </>
        }
      >
        {plan !== null && (
          <div className="stack">
            {restorePlanLines(plan).map((line) => (
              <p key={line}>{line}</p>
            ))}
            {restoring && <p className="field__hint">{LARGE_LIBRARY_HINT}</p>}
            {restoreError !== null && <Notice tone="warning">{restoreError}</Notice>}
          </div>
        )}
      </Dialog>

      <Dialog
        open={askSetFirst}
        title="Set a passphrase first"
        onClose={() => setAskSetFirst(false)}
        actions={
          <>
            <Button variant="secondary" onClick={() => setAskSetFirst(false)}>
              Cancel
            </Button>
            <Button
              variant="primary"
              onClick={() => {
                setAskSetFirst(false);
                setContinueAfterSetup(false);
                setSetupOpen(true);
              }}
            >
              Set a passphrase
            </Button>
          </>
        }
      >
        <p className="field__hint">
          A backup is encrypted with your passphrase, so whoever finds the file cannot read it. Set one, and the backup
          carries on straight after.
        </p>
      </Dialog>

      {setupOpen && (
        <PassphraseSetup
          mode="set"
          onEncrypted={() => {
            setContinueAfterSetup(true);
            onLockChanged();
          }}
          onFinished={() => {
            setSetupOpen(false);
            if (continueAfterSetup) void askDestination();
          }}
          render={({ title, body, actions, onClose }) => (
            <Dialog open wide title={title} onClose={onClose} actions={actions}>
              {body}
            </Dialog>
          )}
        />
      )}

      <Dialog
        key={`fresh-${freshHold.key}`}
        open={fresh !== null}
        title="Make a fresh backup now?"
        onClose={() => {
          if (fresh !== null) freshHold.onClose();
        }}
        actions={
          <>
            <Button variant="secondary" disabled={freshWorking} onClick={onFreshDone}>
              Not now
            </Button>
            <Button variant="primary" disabled={freshWorking} onClick={() => void freshBackup()}>
              {freshWorking ? "Backing up…" : "Back up now"}
            </Button>
          </>
        }
      >
        <p className="field__hint">
          On another computer, a backup made before today opens with your old passphrase or your recovery key. A fresh
          one opens with the new passphrase.
        </p>
      </Dialog>
    </div>
  );
}
