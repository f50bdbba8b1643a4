// The window loads the page again when the page's process ended on its own
// (a crash, or its memory limit), naming why in the address (?reloaded=). The
// reloaded page asks the core for everything again, so what it shows is what
// the core holds; this notice says that the window was reloaded and what may
// not have been kept: a note's last words typed before its autosave ran.
import { useState } from "react";
import { Notice } from "../primitives";

export type ReloadReason = "crashed" | "memory";

/** Why the window loaded this page again, from the page's address; null for an ordinary start. */
export function reloadReason(search: string): ReloadReason | null {
  const reason = new URLSearchParams(search).get("reloaded");
  return reason === "crashed" || reason === "memory" ? reason : null;
}

export function reloadedText(reason: ReloadReason): string {
  const why = reason === "memory" ? "its page ran out of memory" : "its page crashed";
  return (
    `The window had to be reloaded because ${why}. ` +
    "A note's text typed in the last seconds before it was saved may not have been kept."
  );
}

// A dismissal holds for the page's life: the unlock screen and the shell each
// show the notice with their own copy of this component.
let dismissed = false;

/** Test seam: a fresh page. */
export function resetReloadedNotice(): void {
  dismissed = false;
}

export function ReloadedNotice({ className }: { className?: string }) {
  const [gone, setGone] = useState(dismissed);
  const reason = reloadReason(window.location.search);
  if (gone || reason === null) return null;
  const dismiss = () => {
    dismissed = true;
    setGone(true);
  };
  return (
    <div className={className} role="status" data-reloaded={reason}>
      <Notice
        tone="warning"
        onDismiss={dismiss}
      >
        {reloadedText(reason)}
      </Notice>
    </div>
  );
}
