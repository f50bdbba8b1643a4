// The one place a passphrase is set or changed. In "set" mode the person takes
// a suggested passphrase or types one, proves it is saved by typing it back and
// ticking a promise, and the vault encrypts the records; the recovery key that
// comes back is shown once. In "change" mode the proven old secret is replaced.
// The component draws no frame: its host places the title, body and buttons.
// The typed passphrase lives only in this component's state and is cleared the
// moment the vault has taken it.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { api } from "../commands";
import { Button, Checkbox, CopiedHint, Field, Notice, CLIPBOARD_REFUSAL } from "../primitives";
import { errorText } from "../sentences";

/** The shortest passphrase the vault accepts. */
export const MIN_PASSPHRASE = 12;
const MIN_WORDS = 4;
const MAX_WORDS = 8;
const DEFAULT_WORDS = 5;
/** log2 of the 7,776 words of the list a suggestion draws from. */
const BITS_PER_WORD = 12.9;
const COPIED_MS = 2000;

export interface PassphraseProof {
  secret: string;
  kind: "passphrase" | "recovery";
}

export interface SetupFrame {
  title: string;
  body: ReactNode;
  actions: ReactNode;
  onClose: () => void;
}

export interface PassphraseSetupProps {
  mode: "set" | "change";
  proof?: PassphraseProof | null;
  cancelLabel?: string;
  onEncrypted: () => void;
  onChanged?: (passphrase: string) => void;
  onFinished: () => void;
  render: (frame: SetupFrame) => ReactNode;
}

export function strengthHint(words: number): string {
  return `${words} words, about ${Math.round(words * BITS_PER_WORD)} bits. Guessing this is out of reach.`;
}

export function PassphraseSetup({
  mode,
  proof = null,
  cancelLabel = "Cancel",
  onEncrypted,
  onChanged,
  onFinished,
  render,
}: PassphraseSetupProps) {
  const [typingOwn, setTypingOwn] = useState(false);
  const [words, setWords] = useState(DEFAULT_WORDS);
  const [passphrase, setPassphrase] = useState("");
  const [typedBack, setTypedBack] = useState("");
  const [saved, setSaved] = useState(false);
  const [busy, setBusy] = useState(false);
  const [recoveryKey, setRecoveryKey] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [copied, setCopied] = useState<"phrase" | "recovery" | null>(null);
  const [judged, setJudged] = useState<{ text: string; sentence: string } | null>(null);

  // React keeps the state of the render before the last one in a spare copy
  // of the tree until the component renders again; one more render once the
  // recovery key shows overwrites it, so the passphrase does not linger there.
  const [, settle] = useState(false);
  useEffect(() => {
    if (recoveryKey !== null) settle(true);
  }, [recoveryKey]);

  // A suggestion that arrives after the person chose to type their own is dropped.
  const suggesting = useRef(!typingOwn);
  suggesting.current = !typingOwn;
  const suggest = useCallback(async (count: number) => {
    try {
      const suggested = await api.vault_suggest(count);
      if (suggesting.current) setPassphrase(suggested);
    } catch (e) {
      setMessage(errorText(e));
    }
  }, []);

  useEffect(() => {
    if (!typingOwn && recoveryKey === null) void suggest(words);
    // A suggestion is fetched on entering suggestion mode and on every new count,
    // never once the recovery key is shown.
  }, [typingOwn, words, suggest, recoveryKey]);

  useEffect(() => {
    if (copied === null) return;
    const timer = setTimeout(() => setCopied(null), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  const typeOwn = (text: string) => {
    setPassphrase(text);
    if (text.length < MIN_PASSPHRASE) {
      setJudged(null);
      return;
    }
    api.vault_judge(text).then(
      (sentence) => setJudged(sentence === null ? null : { text, sentence }),
      () => {},
    );
  };

  const copy = async (text: string, tag: "phrase" | "recovery") => {
    try {
      await navigator.clipboard.writeText(text);
      setCopied(tag);
    } catch {
      setMessage(CLIPBOARD_REFUSAL);
    }
  };

  const refusal = typingOwn && judged !== null && judged.text === passphrase ? judged.sentence : null;
  const ready =
    passphrase.length >= MIN_PASSPHRASE &&
    typedBack === passphrase &&
    saved &&
    (mode === "set" || (proof !== null && proof.secret !== "")) &&
    refusal === null &&
    !busy;

  // Set before the re-render that disables the button: a double click sends once.
  const running = useRef(false);
  const submit = async () => {
    if (!ready || running.current) return;
    running.current = true;
    setBusy(true);
    try {
      if (mode === "set") {
        const key = await api.vault_protect(passphrase);
        setPassphrase("");
        setTypedBack("");
        setSaved(false);
        setJudged(null);
        setMessage(null);
        setRecoveryKey(key);
        onEncrypted();
      } else if (proof) {
        if (proof.kind === "recovery") await api.vault_reset_passphrase(proof.secret, passphrase);
        else await api.vault_change_passphrase(proof.secret, passphrase);
        const changed = passphrase;
        setPassphrase("");
        setTypedBack("");
        setJudged(null);
        onEncrypted();
        onChanged?.(changed);
        onFinished();
      }
    } catch (e) {
      setMessage(errorText(e));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  if (recoveryKey !== null) {
    return render({
      title: "Save your recovery key",
      onClose: onFinished,
      body: (
        <div className="vault">
          <Notice tone="warning">
            Write this down now. It is shown once and never again, and it is the only way in if you forget your
            passphrase.
          </Notice>
          {message !== null && <Notice tone="warning">{message}</Notice>}
          <div className="vault__phrase" data-selectable>
            {recoveryKey}
          </div>
          <div className="inline">
            <Button variant="outline" onClick={() => void copy(recoveryKey, "recovery")}>
              Copy
            </Button>
            <CopiedHint shown={copied === "recovery"} />
          </div>
          <p className="field__hint">
            Keep it in your password manager, or on paper away from this computer. Anyone who has it can open your
            records.
          </p>
        </div>
      ),
      actions: (
        <Button variant="primary" onClick={onFinished}>
          I have saved it
        </Button>
      ),
    });
  }

  const showShort = typingOwn && passphrase.length >= 1 && passphrase.length < MIN_PASSPHRASE;
  const primaryLabel = mode === "set" ? (busy ? "Encrypting…" : "Encrypt my records") : busy ? "Changing…" : "Change it";
  return render({
    title: mode === "change" ? "Change your passphrase" : "Set a passphrase",
    onClose: onFinished,
    body: (
      <div className="vault">
        {message !== null && <Notice tone="warning">{message}</Notice>}
        {mode === "change" && (
          <p className="field__hint">
            {proof?.kind === "recovery"
              ? "Nothing is re-encrypted. Your recovery key stays the same one."
              : "Nothing is re-encrypted, so this is quick and your recovery key keeps working."}
          </p>
        )}
        <div className="vault__step">
          <div className="inline">
            <Button
              variant={typingOwn ? "outline" : "primary"}
              onClick={() => {
                if (typingOwn) setTypingOwn(false);
              }}
            >
              Suggest one for me
            </Button>
            <Button
              variant={typingOwn ? "primary" : "outline"}
              onClick={() => {
                if (typingOwn) return;
                setTypingOwn(true);
                setPassphrase("");
                setJudged(null);
              }}
            >
              I will type my own
            </Button>
          </div>
        </div>
        {!typingOwn ? (
          <div className="vault__step">
            <div className="vault__phrase" data-selectable>
              {passphrase === "" ? "…" : passphrase}
            </div>
            <div className="vault__slider">
              <label htmlFor="word-count">Words</label>
              <input
                id="word-count"
                type="range"
                min={MIN_WORDS}
                max={MAX_WORDS}
                step={1}
                value={words}
                onChange={(e) => setWords(Number(e.target.value))}
              />
              <span className="field__hint">{words}</span>
            </div>
            <p className="field__hint">{strengthHint(words)}</p>
            <div className="inline">
              <Button variant="outline" onClick={() => void suggest(words)}>
                Suggest another
              </Button>
              <Button variant="outline" onClick={() => void copy(passphrase, "phrase")}>
                Copy
              </Button>
              <CopiedHint shown={copied === "phrase"} />
            </div>
          </div>
        ) : (
          <div className="vault__step">
            <Field
              label="Your passphrase"
              type="text"
              autoFocus
              spellCheck={false}
              autoComplete="new-password"
              value={passphrase}
              onChange={(e) => typeOwn(e.target.value)}
              hint={`At least ${MIN_PASSPHRASE} characters. A few unrelated words beats a short complicated one.`}
            />
            {showShort ? (
              <Notice tone="warning">That is shorter than {MIN_PASSPHRASE} characters.</Notice>
            ) : (
              refusal !== null && <Notice tone="warning">{refusal}</Notice>
            )}
          </div>
        )}
        <div className="vault__step">
          <Field
            label="Type it back"
            type="text"
            spellCheck={false}
            autoComplete="off"
            value={typedBack}
            onChange={(e) => setTypedBack(e.target.value)}
            hint="Save it in your password manager, or on paper away from this computer. Typing it back shows it is saved, and not only on this screen."
          />
          {typedBack !== "" && typedBack !== passphrase && <Notice tone="warning">That does not match.</Notice>}
        </div>
        <label className="vault__confirm">
          <Checkbox checked={saved} onChange={setSaved} />
          <span>
            I have saved this passphrase. I understand that nobody can recover it for me, and IT WILL NEVER BE SHOWN TO
            ME AGAIN after this.
          </span>
        </label>
      </div>
    ),
    actions: (
      <>
        <Button variant="secondary" disabled={busy} onClick={onFinished}>
          {cancelLabel}
        </Button>
        <Button variant="primary" disabled={!ready} onClick={() => void submit()}>
          {primaryLabel}
        </Button>
      </>
    ),
  });
}
