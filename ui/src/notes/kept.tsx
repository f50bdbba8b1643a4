// What the note editor kept beside notes as copies, said above every view:
// the person may have left the note, or opened another, by the time a copy is
// made. Every sentence said since the person last dismissed the notice stays
// shown, so a second note's copy never hides the first's, and no error shown
// in the page's banner hides either. The notice is part of the page's entry,
// the editor that says what to show a chunk of its own, so what is said is
// kept here, for the page's life.
import { Fragment, useSyncExternalStore } from "react";
import { Notice } from "../primitives";

let said: readonly string[] = [];
const listeners = new Set<() => void>();

function tell(next: readonly string[]): void {
  said = next;
  for (const listener of listeners) listener();
}

/** Shows `sentence` in the notice, after those shown already; a sentence shown already is not repeated. */
export function sayKept(sentence: string): void {
  if (!said.includes(sentence)) tell([...said, sentence]);
}

/** Clears the notice; also the test seam for a fresh page. */
export function dismissKept(): void {
  if (said.length > 0) tell([]);
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function KeptCopiesNotice({ className }: { className?: string }) {
  const shown = useSyncExternalStore(subscribe, () => said);
  // The region stays on the page, empty and without its frame, while nothing
  // is said: assistive technology says words that come into a region it knows.
  return (
    <div className={shown.length === 0 ? undefined : className} role="status">
      {shown.length > 0 && (
        <Notice
          tone="warning"
          onDismiss={dismissKept}
        >
          {shown.map((sentence, i) => (
            <Fragment key={sentence}>
              {i > 0 && <br />}
              {sentence}
            </Fragment>
          ))}
        </Notice>
      )}
    </div>
  );
}
