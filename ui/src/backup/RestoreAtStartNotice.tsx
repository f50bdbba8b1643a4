// What this run's start found of a restore the last run did not see to its
// end (Quillomere closed while it finished, or before its plan was written):
// said once at start, on the unlock screen and then above the views, until
// the person dismisses it. The undo copy is kept for this run in that case,
// so the notice names the way back while one exists.
import { useEffect, useState } from "react";
import { api } from "../commands";
import { Notice } from "../primitives";
import type { RestoreAtStart } from "../types";
import { restoreAtStartText } from "./backupTexts";

// A dismissal holds for the page's life: the unlock screen and the shell
// each show the notice with their own copy of this component.
let dismissed = false;

/** Test seam: a fresh page. */
export function resetRestoreAtStartNotice(): void {
  dismissed = false;
}

export function RestoreAtStartNotice({ className }: { className?: string }) {
  const [found, setFound] = useState<RestoreAtStart | null>(null);
  const [undoCopy, setUndoCopy] = useState(false);
  const [gone, setGone] = useState(dismissed);

  useEffect(() => {
    if (dismissed) return;
    let live = true;
    // Nothing to say is also what a failed question says.
    api.backup_restore_at_start().then(
      (reply) => live && setFound(reply),
      () => {},
    );
    api.backup_undo_copy().then(
      (path) => live && setUndoCopy(path !== null),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  if (gone || found === null) return null;
  const dismiss = () => {
    dismissed = true;
    setGone(true);
  };
  return (
    <div className={className} role="status">
      <Notice
        tone={found.outcome === "finished" ? "neutral" : "warning"}
        onDismiss={dismiss}
      >
        {restoreAtStartText(found, undoCopy)}
      </Notice>
    </div>
  );
}
