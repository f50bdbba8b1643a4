// The field a rule's keyword is typed in, with the line that previews what the
// keyword would catch.
import { useEffect, useRef, useState } from "react";
import { Checkbox } from "../primitives";
import { fitText, MAX_PHRASE, phraseCount } from "./phrases";

/** A preview of what a phrase would catch, as the preview commands answer. */
export interface PreviewLike {
  matches: number;
  chosen: number;
  longer: number;
  taken_by: string | null;
}

/**
 * The preview of `phrase`, asked for 150 ms after the phrase or the rows last
 * changed; an answer that arrives after a later change is dropped, and a
 * failure shows no preview. A blank phrase has none.
 */
export function useRulePreview<P extends PreviewLike>(
  open: boolean,
  phrase: string,
  rowsKey: string,
  ask: (phrase: string) => Promise<P>,
): P | null {
  const [preview, setPreview] = useState<P | null>(null);
  const asking = useRef(ask);
  asking.current = ask;
  useEffect(() => {
    if (!open || phrase.trim() === "") {
      setPreview(null);
      return;
    }
    let current = true;
    const timer = setTimeout(() => {
      asking.current(phrase).then(
        (answer) => current && setPreview(answer),
        () => current && setPreview(null),
      );
    }, 150);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [open, phrase, rowsKey]);
  return preview;
}

export function RulePreviewHint({
  phrase,
  preview,
  moves = "Picking a category moves it.",
}: {
  phrase: string;
  preview: PreviewLike | null;
  moves?: string;
}) {
  if (phrase.trim() === "") return <p className="field__hint">Type a keyword.</p>;
  if (preview === null) return <p className="field__hint">{"\u00a0"}</p>;
  const parts = [
    preview.matches === 0
      ? "No transactions contain this yet."
      : preview.matches === 1
        ? "1 transaction contains this."
        : `${preview.matches} transactions contain this.`,
  ];
  if (preview.chosen > 0) parts.push(`${preview.chosen} you set by hand stay as they are.`);
  if (preview.longer > 0) parts.push(`${preview.longer} follow a longer rule.`);
  if (preview.taken_by !== null) parts.push(`It goes to ${preview.taken_by} now. ${moves}`);
  return (
    <p className="field__hint" aria-live="polite">
      {parts.join(" ")}
    </p>
  );
}

export function RuleField({
  label,
  ruling,
  onRuling,
  phrase,
  onPhrase,
  preview,
  moves,
}: {
  label: string;
  ruling: boolean;
  onRuling: (on: boolean) => void;
  phrase: string;
  onPhrase: (text: string) => void;
  preview: PreviewLike | null;
  moves?: string;
}) {
  return (
    <section className="categories__rule" aria-label="Rule">
      <label className="categories__flag">
        <Checkbox checked={ruling} onChange={onRuling} label={`${label} these words`} />
        <span>{label}:</span>
      </label>
      <input
        className="input"
        value={phrase}
        aria-label="Keyword"
        placeholder="Keyword"
        onChange={(e) => {
          onPhrase(fitText(e.target.value, MAX_PHRASE, phraseCount));
          onRuling(true);
        }}
      />
      <RulePreviewHint phrase={phrase} preview={preview} moves={moves} />
    </section>
  );
}
