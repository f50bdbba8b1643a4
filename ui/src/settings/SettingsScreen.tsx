// The Settings screen: everything that concerns the whole installation. Where
// the library lives (and moving it), the activity log, the passphrase and the
// auto-lock time, the database file, backups, export, the version with its
// updates, and the open source licences. Everything is read afresh each time
// the view is shown; nothing survives leaving it, a pending fresh passphrase
// included.
import { useCallback, useEffect, useState } from "react";
import { BackupSection } from "../backup/BackupSection";
import { useHeldOpen } from "../backup/useHeldOpen";
import { api } from "../commands";
import { chooseToOpen } from "../dialogs";
import type { ReportError } from "../errors";
import { useChangeCount } from "../events";
import { ExportDialog, INITIAL_CHOICES } from "../export/ExportDialog";
import { plural } from "../formats";
import { PageBody, PageHeader, Section } from "../frame/layout";
import { ActionNotice, Announced, Button, Dialog, Notice, Spinner } from "../primitives";
import type { Choices, DbInfo, LibraryRoot, UpdateCheck, VaultState } from "../types";
import { PassphraseSection } from "./PassphraseSection";

/**
 * Where "Move this folder" puts the library: inside the chosen folder, under
 * the library's own folder name ("Quillomere" when the path has none), with
 * the separator the current path uses.
 */
export function moveTargetOf(current: string, chosen: string): string {
  const parts = current.split(/[\\/]/).filter((p) => p !== "");
  const name = parts.length > 0 ? parts[parts.length - 1] : "Quillomere";
  return `${chosen}${current.includes("\\") ? "\\" : "/"}${name}`;
}

/** The lines of an update's notes, without list marks and blank lines. */
export function updateNoteLines(notes: string | null | undefined): string[] {
  if (!notes) return [];
  return notes
    .split(/\r?\n/)
    .map((line) => line.replace(/^\s*[-•*]\s*/, "").trim())
    .filter((line) => line !== "");
}

export interface SettingsScreenProps {
  onError: ReportError;
  onLibraryMoved: () => void;
  onOpenLicenses: () => void;
  onOpenActivity: () => void;
}

export function SettingsScreen({ onError, onLibraryMoved, onOpenLicenses, onOpenActivity }: SettingsScreenProps) {
  const [root, setRoot] = useState<LibraryRoot | null>(null);
  const [info, setInfo] = useState<DbInfo | null>(null);
  const [version, setVersion] = useState<string | null>(null);
  const [lock, setLock] = useState<VaultState | null>(null);
  const [moveTarget, setMoveTarget] = useState<string | null>(null);
  const [moving, setMoving] = useState(false);
  const [checking, setChecking] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [update, setUpdate] = useState<UpdateCheck | null>(null);
  const [exportOpen, setExportOpen] = useState(false);
  const [exportChoices, setExportChoices] = useState<Choices>(INITIAL_CHOICES);
  const [freshPassphrase, setFreshPassphrase] = useState<string | null>(null);
  const changes = useChangeCount(["files", "documents"]);

  const readLock = useCallback(() => {
    api.vault_state().then(setLock, onError);
  }, [onError]);
  useEffect(readLock, [readLock]);

  useEffect(() => {
    let current = true;
    void (async () => {
      try {
        const r = await api.library_root();
        if (!current) return;
        setRoot(r);
        const i = await api.db_info();
        if (!current) return;
        setInfo(i);
        const about = await api.app_about();
        if (current) setVersion(about.version);
      } catch (e) {
        if (current) onError(e);
      }
    })();
    return () => {
      current = false;
    };
  }, [changes, onError]);

  const chooseMove = async () => {
    if (root === null) return;
    let chosen: string | string[] | null;
    try {
      chosen = await chooseToOpen({ title: "Choose where to keep your library", directory: true, multiple: false });
    } catch (e) {
      onError(e);
      return;
    }
    if (typeof chosen !== "string") return;
    const target = moveTargetOf(root.path, chosen);
    if (target !== root.path) setMoveTarget(target);
  };

  const move = async () => {
    if (moveTarget === null) return;
    setMoving(true);
    try {
      await api.library_set_root(moveTarget);
      setRoot(await api.library_root());
      onLibraryMoved();
    } catch (e) {
      onError(e);
    } finally {
      setMoveTarget(null);
      setMoving(false);
    }
  };

  const moveHold = useHeldOpen(moving, () => setMoveTarget(null));

  const checkUpdates = async () => {
    setChecking(true);
    try {
      setUpdate(await api.updates_check());
    } catch (e) {
      onError(e);
    } finally {
      setChecking(false);
    }
  };

  const install = async () => {
    setInstalling(true);
    try {
      // On success the application restarts and this page ends with it.
      await api.updates_install();
    } catch (e) {
      onError(e);
      setInstalling(false);
    }
  };

  return (
    <>
      <PageHeader title="Settings" />
      <PageBody narrow>
        <Section title="Where your files live" heading="group">
          {root === null ? (
            <Spinner />
          ) : (
            <div className="stack">
              <p className="path" data-selectable>
                {root.path}
              </p>
              {root.cloud_provider !== null && (
                <Notice tone="warning">
                  This folder appears to be inside {root.cloud_provider}, so your documents are being synced to the
                  cloud. That may be exactly what you want for using Quillomere on more than one machine — but if you
                  expected these files to stay only on this computer, move the folder somewhere outside{" "}
                  {root.cloud_provider}.
                </Notice>
              )}
              <div className="inline">
                <Button variant="outline" onClick={() => void chooseMove()}>
                  Move this folder
                </Button>
                <span className="field__hint">Your documents move with it.</span>
              </div>
            </div>
          )}
        </Section>

        <Section title="What the app has done" heading="group">
          <div className="stack">
            <p className="field__hint">
              Every import, edit and deletion is recorded permanently. Nothing in the app can change or remove an entry.
            </p>
            <div className="inline">
              <Button variant="outline" onClick={onOpenActivity}>
                Open the activity log
              </Button>
            </div>
          </div>
        </Section>

        <Section title="Passphrase" heading="group">
          {lock === null ? (
            <Spinner />
          ) : (
            <PassphraseSection lock={lock} onChanged={readLock} onPassphraseChanged={setFreshPassphrase} />
          )}
        </Section>

        <Section title="Storage" heading="group">
          {info === null ? (
            <Spinner />
          ) : (
            <div className="stack">
              <p className="path" data-selectable>
                {info.path}
              </p>
              <p className="field__hint">
                {/* A count the core could not take is left out rather than shown as none. */}
                {info.documents === null ? "" : `${plural(info.documents, "document")} · `}schema v{info.schema_version}
              </p>
            </div>
          )}
        </Section>

        <Section title="Backup" heading="group">
          {lock === null ? (
            <Spinner />
          ) : (
            <BackupSection
              lock={lock}
              fresh={freshPassphrase}
              onFreshDone={() => setFreshPassphrase(null)}
              onLockChanged={readLock}
            />
          )}
        </Section>

        <Section title="Export" heading="group">
          <div className="inline">
            <Button variant="outline" onClick={() => setExportOpen(true)}>
              Export your data
            </Button>
            <span className="field__hint">Your transactions and statements as CSV.</span>
          </div>
        </Section>

        <Section title="About Quillomere" heading="group">
          <div className="stack">
            <p>Quillomere {version ?? ""}</p>
            <p className="field__hint">
              Your documents stay on this computer. A connected AI gets only the figures you allow.
            </p>
            <div className="inline">
              <Button variant="outline" disabled={checking || installing} onClick={() => void checkUpdates()}>
                {checking ? "Checking…" : "Check for updates"}
              </Button>
              <Button variant="outline" onClick={onOpenLicenses}>
                Open source licences
              </Button>
            </div>
            {update?.state === "not_set_up" && (
              <Announced at={update}>
                <p className="field__hint">Update checks aren't set up yet.</p>
              </Announced>
            )}
            {update?.state === "up_to_date" && (
              <Announced at={update}>
                <p className="field__hint">You have the latest version.</p>
              </Announced>
            )}
            {update?.state === "available" && (
              <ActionNotice
                at={update}
                actions={
                  <Button variant="primary" disabled={installing} onClick={() => void install()}>
                    {installing ? "Installing…" : "Download and restart"}
                  </Button>
                }
              >
                <strong>Quillomere {update.version} is available.</strong>
                {updateNoteLines(update.notes).map((line, i) => (
                  <span key={i}>
                    <br />• {line}
                  </span>
                ))}
              </ActionNotice>
            )}
          </div>
        </Section>
      </PageBody>

      <ExportDialog
        open={exportOpen}
        onClose={() => setExportOpen(false)}
        onError={onError}
        choices={exportChoices}
        onChoices={setExportChoices}
      />

      <Dialog
        key={`move-${moveHold.key}`}
        open={moveTarget !== null}
        title="Move your library?"
        onClose={() => {
          if (moveTarget !== null) moveHold.onClose();
        }}
        actions={
          <>
            <Button variant="secondary" disabled={moving} onClick={() => setMoveTarget(null)}>
              Cancel
            </Button>
            <Button variant="primary" disabled={moving} onClick={() => void move()}>
              {moving ? "Moving…" : "Move"}
            </Button>
          </>
        }
      >
        <div className="stack">
          <p className="field__hint">From</p>
          <p className="path" data-selectable>
            {root?.path}
          </p>
          <p className="field__hint">To</p>
          <p className="path" data-selectable>
            {moveTarget}
          </p>
          <p className="field__hint">
            Everything is copied first and only removed once the copy has finished, so an interruption leaves your
            documents where they are.
          </p>
        </div>
      </Dialog>
    </>
  );
}
