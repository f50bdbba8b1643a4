// The whole window while the records are locked: the passphrase, or the
// recovery key when the passphrase is forgotten, opens the vault. After a
// wrong try the vault imposes a wait; the screen reads it back and counts it
// down on the button. The secret lives only in this screen's fields and is
// emptied on success; nothing else keeps it.
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import { api } from "../commands";
import { Button, Field, Notice } from "../primitives";
import { errorText } from "../sentences";

export interface UnlockScreenProps {
  /** Seconds before the vault accepts another try; null or absent means none. */
  waiting?: number | null;
  onUnlocked: () => void;
  /** Something the person must read before typing, such as what became of a restore at start. */
  notice?: ReactNode;
}

export function UnlockScreen({ waiting, onUnlocked, notice }: UnlockScreenProps) {
  const [passphrase, setPassphrase] = useState("");
  const [recovery, setRecovery] = useState("");
  const [useRecovery, setUseRecovery] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [countdown, setCountdown] = useState(waiting ?? 0);
  // Set at once on submit, before the re-render that disables the button, so
  // a second Enter in the same moment is ignored.
  const running = useRef(false);

  const [seenWaiting, setSeenWaiting] = useState(waiting);
  if (waiting !== seenWaiting) {
    setSeenWaiting(waiting);
    setCountdown(waiting ?? 0);
  }

  useEffect(() => {
    if (countdown <= 0) return;
    const timer = setTimeout(() => setCountdown((n) => Math.max(0, n - 1)), 1000);
    return () => clearTimeout(timer);
  }, [countdown]);

  const entry = useRecovery ? recovery : passphrase;
  // An empty entry could only count as one more wrong try and lengthen the wait.
  const disabled = busy || countdown > 0 || entry === "";

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (disabled || running.current) return;
    running.current = true;
    setBusy(true);
    setError(null);
    try {
      if (useRecovery) await api.vault_unlock_with_recovery(recovery);
      else await api.vault_unlock(passphrase);
      setPassphrase("");
      setRecovery("");
      onUnlocked();
    } catch (e) {
      setError(errorText(e));
      try {
        const state = await api.vault_state();
        setCountdown(state.waiting ?? 0);
      } catch {
        // Without the state the button simply stays usable.
      }
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const switchMode = () => {
    setUseRecovery((on) => !on);
    setError(null);
  };

  const forgotten = async () => {
    try {
      await api.support_forgot_passphrase();
    } catch (e) {
      setError(errorText(e));
    }
  };

  const label = busy ? "Opening…" : countdown > 0 ? `Wait ${countdown}s` : "Unlock";
  return (
    <div className="opening">
      <form className="opening__panel" onSubmit={submit}>
        <h1 className="opening__title">Quillomere is locked</h1>
        <p className="opening__lead">
          {useRecovery
            ? "Type the recovery key you saved when you set your passphrase. Spaces, dashes and capitals do not matter."
            : "Type your passphrase to open it."}
        </p>
        {notice}
        {useRecovery ? (
          <Field
            key="recovery"
            label="Recovery key"
            type="text"
            autoFocus
            spellCheck={false}
            autoComplete="off"
            value={recovery}
            onChange={(e) => setRecovery(e.target.value)}
          />
        ) : (
          <Field
            key="passphrase"
            label="Passphrase"
            type="password"
            autoFocus
            autoComplete="current-password"
            value={passphrase}
            onChange={(e) => setPassphrase(e.target.value)}
          />
        )}
        {error !== null && <Notice tone="warning">{error}</Notice>}
        <div className="opening__actions">
          <Button type="submit" variant="primary" disabled={disabled}>
            {label}
          </Button>
          <Button variant="link" onClick={switchMode}>
            {useRecovery ? "Use my passphrase instead" : "I have forgotten my passphrase"}
          </Button>
          {useRecovery && (
            <Button variant="link" onClick={() => void forgotten()}>
              Lost your recovery key too?
            </Button>
          )}
        </div>
      </form>
    </div>
  );
}
