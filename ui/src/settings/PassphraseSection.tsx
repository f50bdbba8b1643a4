// The Passphrase section of Settings: set a first passphrase, or, once the
// records are protected, choose the auto-lock time, change the passphrase
// (after proving the current one or the recovery key) and lock at once. Its
// own failures show inside the section, not in the App's banner. A typed
// secret stays only while the dialog that asked for it is open.
import { useEffect, useState } from "react";
import { SecretDialog } from "../backup/SecretDialog";
import { api } from "../commands";
import { saveAll } from "../platform/ending";
import { ActionNotice, Button, Dialog } from "../primitives";
import { errorText } from "../sentences";
import type { VaultState } from "../types";
import { PassphraseSetup, type PassphraseProof } from "../vault/PassphraseSetup";

export const AUTO_LOCK_CHOICES: readonly { minutes: number; label: string }[] = [
  { minutes: 5, label: "5 minutes of inactivity" },
  { minutes: 15, label: "15 minutes of inactivity" },
  { minutes: 30, label: "30 minutes of inactivity" },
  { minutes: 60, label: "1 hour of inactivity" },
  { minutes: 0, label: "Never" },
];

export interface PassphraseCheckDialogProps {
  open: boolean;
  title?: string;
  lead: string;
  onVerified: (proof: PassphraseProof) => void;
  onClose: () => void;
}

/**
 * Proves the current passphrase, or the recovery key, before an important
 * change. Closed, it holds nothing: the typed secret goes with it.
 */
export function PassphraseCheckDialog({
  open,
  title = "Enter your passphrase",
  lead,
  onVerified,
  onClose,
}: PassphraseCheckDialogProps) {
  if (!open) return null;
  return (
    <SecretDialog
      title={title}
      lead={lead}
      action="Continue"
      working="Checking…"
      recoveryLabel="I have forgotten my passphrase"
      slow={false}
      onSubmit={async (secret, recovery) => {
        // A recovery key is proven by unlocking with it, which announces every change topic.
        if (recovery) await api.vault_unlock_with_recovery(secret);
        else await api.vault_verify(secret);
        onVerified({ secret, kind: recovery ? "recovery" : "passphrase" });
      }}
      onClose={onClose}
    />
  );
}

export interface PassphraseSectionProps {
  lock: VaultState;
  /** Settings reads the vault's state again. */
  onChanged: () => void;
  /** Keeps the new passphrase for the fresh-backup offer. */
  onPassphraseChanged: (passphrase: string) => void;
}

export function PassphraseSection({ lock, onChanged, onPassphraseChanged }: PassphraseSectionProps) {
  const [setupMode, setSetupMode] = useState<"set" | "change" | null>(null);
  const [checkOpen, setCheckOpen] = useState(false);
  const [proof, setProof] = useState<PassphraseProof | null>(null);
  const [minutes, setMinutes] = useState<number | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!lock.protected) return;
    let current = true;
    api.idle_setting().then(
      (setting) => {
        if (current) setMinutes(setting.minutes);
      },
      (e) => {
        if (current) setError(errorText(e));
      },
    );
    return () => {
      current = false;
    };
  }, [lock.protected]);

  const choose = (value: number) => {
    setMinutes(value);
    api.idle_set(value).catch((e) => setError(errorText(e)));
  };

  const lockNow = async () => {
    try {
      // A note left a moment ago is in its file before the records lock.
      await saveAll();
      await api.vault_lock();
      onChanged();
    } catch (e) {
      setError(errorText(e));
    }
  };

  return (
    <div className="stack">
      {!lock.protected ? (
        <>
          <p className="field__hint">
            Your records are readable by anything that can read the files on this computer. A passphrase encrypts what
            Quillomere read from your documents. The documents themselves stay as ordinary files in your folder.
          </p>
          <div className="inline">
            <Button variant="outline" onClick={() => setSetupMode("set")}>
              Set a passphrase
            </Button>
          </div>
        </>
      ) : (
        <>
          <p className="field__hint">
            Everything Quillomere read from your documents is encrypted on this computer, and it asks for your passphrase
            each time it starts. The original files stay as they are in your folder.
          </p>
          <label className="inline">
            <span>Auto-lock the app after</span>
            <select className="input input--auto" value={minutes ?? 15} onChange={(e) => choose(Number(e.target.value))}>
              {AUTO_LOCK_CHOICES.map((c) => (
                <option key={c.minutes} value={c.minutes}>
                  {c.label}
                </option>
              ))}
            </select>
          </label>
          <p className="field__hint">
            Nothing at all counts as idle, including questions from a connected AI. Left to an AI alone, it still locks
            after eight hours.
          </p>
          <div className="inline">
            <Button variant="outline" onClick={() => setCheckOpen(true)}>
              Change passphrase
            </Button>
            <Button variant="outline" onClick={() => void lockNow()}>
              Lock now
            </Button>
          </div>
        </>
      )}
      {error !== null && setupMode === null && (
        <ActionNotice tone="warning" at={error}>
          {error}
        </ActionNotice>
      )}
      <PassphraseCheckDialog
        open={checkOpen}
        lead="Not so fast! Enter your current passphrase for this important access."
        onVerified={(proven) => {
          setProof(proven);
          setCheckOpen(false);
          setSetupMode("change");
        }}
        onClose={() => setCheckOpen(false)}
      />
      {setupMode !== null && (
        <PassphraseSetup
          mode={setupMode}
          proof={proof}
          onEncrypted={onChanged}
          onChanged={onPassphraseChanged}
          onFinished={() => {
            setSetupMode(null);
            setCheckOpen(false);
            setProof(null);
            setError(null);
          }}
          render={({ title, body, actions, onClose }) => (
            <Dialog open wide title={title} onClose={onClose} actions={actions}>
              {body}
            </Dialog>
          )}
        />
      )}
    </div>
  );
}
