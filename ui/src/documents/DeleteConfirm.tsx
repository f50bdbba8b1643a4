// The question before deleting documents of which some have already lost
// their file: those still on disk go to the trash; for the others only their
// figures are left, and deleting them removes those for good.
import { Button, Dialog, Notice } from "../primitives";
import type { LibraryFile } from "../types";
import { isGone, kindOf, type Readings } from "./listing";

export interface DeleteConfirmProps {
  /** Null while closed. */
  paths: readonly string[] | null;
  files: ReadonlyMap<string, LibraryFile>;
  readings: Readings;
  onTrash: (paths: string[]) => void;
  onForget: (paths: string[]) => void;
  /** `done` when the deletion went ahead. */
  onClose: (done: boolean) => void;
}

const count = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function DeleteConfirm({ paths, files, readings, onTrash, onForget, onClose }: DeleteConfirmProps) {
  const all = paths ?? [];
  const goneOnes = all.filter((p) => {
    const f = files.get(p);
    return f ? isGone(f) : false;
  });
  const gone = new Set(goneOnes);
  const kept = all.filter((p) => !gone.has(p));
  const title =
    kept.length === 0
      ? `Delete the figures from ${count(goneOnes.length, "document", "documents")}?`
      : `Delete ${count(all.length, "document", "documents")}?`;
  const linkedAttachment = kept.some(
    (p) => kindOf({ path: p }, readings) === "attachment" && (readings.get(p)?.links ?? 0) > 0,
  );
  const one = goneOnes.length === 1;
  return (
    <Dialog
      open={paths !== null}
      title={title}
      onClose={() => onClose(false)}
      actions={
        <>
          <Button onClick={() => onClose(false)}>Cancel</Button>
          <Button
            variant="danger"
            onClick={() => {
              if (kept.length > 0) onTrash(kept);
              if (goneOnes.length > 0) onForget(goneOnes);
              onClose(true);
            }}
          >
            Delete {all.length}
          </Button>
        </>
      }
    >
      {kept.length > 0 && (
        <p>
          {goneOnes.length > 0 ? `${kept.length} of them will stay` : "They will stay"} in the Trash folder until you
          remove them there.
        </p>
      )}
      {kept.length > 0 && linkedAttachment && (
        <p className="field__hint">
          Attachments leave their transactions while they are in the Trash, and come back to them if you restore them.
        </p>
      )}
      {goneOnes.length > 0 && (
        <Notice tone="warning">
          {one
            ? "One of these has already had its file deleted, so there is nothing to put in the trash."
            : `${goneOnes.length} of these have already had their files deleted, so there is nothing to put in the trash.`}{" "}
          {one
            ? "Deleting it removes the figures read from it — the transactions on your Ledger and the statement itself. This cannot be undone."
            : "Deleting them removes the figures read from them — the transactions on your Ledger and the statement itself. This cannot be undone."}
        </Notice>
      )}
    </Dialog>
  );
}
