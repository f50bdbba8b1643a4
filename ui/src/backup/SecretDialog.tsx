// Asks for the secret one action needs, at the moment it needs it: the
// passphrase, or on request the recovery key. The typed secret lives only in
// this dialog's state and is emptied once the action took it. While the action
// runs the dialog cannot be closed or submitted again; a refusal keeps the
// dialog open with the sentence, for another try.
import { useRef, useState, type KeyboardEvent } from "react";
import { Button, Dialog, Field, Notice } from "../primitives";
import { errorText } from "../sentences";
import { useHeldOpen } from "./useHeldOpen";

export const LARGE_LIBRARY_HINT = "This can take a few minutes for a large library.";

export interface SecretDialogProps {
  title: string;
  lead: string;
  action: string;
  working: string;
  onSubmit: (secret: string, recovery: boolean) => Promise<void>;
  onClose: () => void;
  /** The link that switches to the recovery key. */
  recoveryLabel?: string;
  /** Says while busy that a large library takes a while. */
  slow?: boolean;
}

export function SecretDialog({
  title,
  lead,
  action,
  working,
  onSubmit,
  onClose,
  recoveryLabel = "Use my recovery key instead",
  slow = true,
}: SecretDialogProps) {
  const [secret, setSecret] = useState("");
  const [useRecovery, setUseRecovery] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Set before the re-render that disables the button: a double press sends once.
  const running = useRef(false);
  const held = useHeldOpen(busy, onClose);

  const submit = async () => {
    if (secret === "" || running.current) return;
    running.current = true;
    setBusy(true);
    setError(null);
    try {
      await onSubmit(secret, useRecovery);
      setSecret("");
    } catch (e) {
      setError(errorText(e));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    void submit();
  };

  return (
    <Dialog
      key={held.key}
      open
      title={title}
      onClose={held.onClose}
      actions={
        <>
          <Button variant="secondary" disabled={busy} onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" disabled={busy || secret === ""} onClick={() => void submit()}>
            {busy ? working : action}
          </Button>
        </>
      }
    >
      <div className="vault">
        <p className="field__hint">{lead}</p>
        <Field
          label={useRecovery ? "Recovery key" : "Passphrase"}
          type={useRecovery ? "text" : "password"}
          spellCheck={false}
          autoFocus
          autoComplete="current-password"
          disabled={busy}
          value={secret}
          onChange={(e) => {
            setSecret(e.target.value);
            setError(null);
          }}
          onKeyDown={onKeyDown}
        />
        {busy && slow && <p className="field__hint">{LARGE_LIBRARY_HINT}</p>}
        {error !== null && <Notice tone="warning">{error}</Notice>}
        <Button
          variant="link"
          disabled={busy}
          onClick={() => {
            setUseRecovery(!useRecovery);
            setSecret("");
            setError(null);
          }}
        >
          {useRecovery ? "Use my passphrase instead" : recoveryLabel}
        </Button>
      </div>
    </Dialog>
  );
}
