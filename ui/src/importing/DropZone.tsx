// Files dropped on the window become an import, and the two questions an
// import can raise are asked here: identical content already in the library
// (asked first), then a file of that name already in the library. The overlay
// shows only while files are dragged over the window.
import { useState } from "react";
import { plural } from "../formats";
import { onDragDropEvent, type DragDropEvent } from "../platform/bridge";
import { Button, Dialog, FileName } from "../primitives";
import { useEventListener } from "../stores/latest";
import type { ImportConflict, Importer } from "./useImporter";

/** How many names a question lists before "and {n} more files". */
const LISTED = 6;

/** The names waiting in a question, each cut in the middle when long and whole in its title, as the documents list shows them. */
function NameList<T extends ImportConflict>({ items, detail }: { items: readonly T[]; detail?: (item: T) => string | null }) {
  const beyond = items.length - LISTED;
  return (
    <ul className="plain-list import-names">
      {items.slice(0, LISTED).map((item, i) => {
        const extra = detail?.(item) ?? null;
        return (
          <li key={`${i}:${item.source}`} className="import-names__item">
            <FileName name={item.name} />
            {extra !== null && (
              <span className="field__hint import-names__existing">
                <span className="import-names__as"> — in your library as </span>
                <FileName name={extra} />
              </span>
            )}
          </li>
        );
      })}
      {beyond > 0 && <li className="field__hint">and {plural(beyond, "more file", "more files")}</li>}
    </ul>
  );
}

export function DropZone({ importer }: { importer: Importer }) {
  const [over, setOver] = useState(false);
  useEventListener(onDragDropEvent, (event: DragDropEvent) => {
    if (event.type === "over" || event.type === "enter") setOver(true);
    else if (event.type === "leave") setOver(false);
    else if (event.type === "drop") {
      setOver(false);
      void importer.run(event.paths);
    }
  });

  const { duplicates, conflicts } = importer;
  const askDuplicates = duplicates.length > 0;
  const askConflicts = conflicts.length > 0 && !askDuplicates;
  return (
    <>
      {over && (
        <div className="dropzone" aria-hidden="true">
          <div className="dropzone__card">
            <div className="dropzone__title">Drop to add</div>
            <div className="dropzone__body">
              These files are copied into your library. The originals stay where they are.
            </div>
          </div>
        </div>
      )}
      <Dialog
        open={askDuplicates}
        title={
          duplicates.length === 1 ? "You already have this file" : `You already have ${duplicates.length} of these files`
        }
        // Escape counts as Skip; after a choice the list is empty and this does nothing.
        onClose={() => void importer.resolveDuplicates(false)}
        actions={
          <>
            <Button variant="secondary" onClick={() => void importer.resolveDuplicates(true)}>
              Add anyway
            </Button>
            <Button variant="primary" onClick={() => void importer.resolveDuplicates(false)}>
              Skip
            </Button>
          </>
        }
      >
        <div className="stack">
          <NameList items={duplicates} detail={(d) => (d.existing !== d.name ? d.existing : null)} />
          <p className="field__hint">
            The contents are identical. Adding a second copy would count its figures twice once both are read.
          </p>
        </div>
      </Dialog>
      <Dialog
        open={askConflicts}
        title={
          conflicts.length === 1 ? "That file is already in your library" : `${conflicts.length} files are already in your library`
        }
        onClose={importer.dismiss}
        actions={
          <>
            <Button variant="secondary" onClick={importer.dismiss}>
              Cancel
            </Button>
            <Button variant="secondary" onClick={() => void importer.resolve("skip")}>
              Skip
            </Button>
            <Button variant="secondary" onClick={() => void importer.resolve("replace")}>
              Replace
            </Button>
            <Button variant="primary" onClick={() => void importer.resolve("keep_both")}>
              Keep both
            </Button>
          </>
        }
      >
        <div className="stack">
          <NameList items={conflicts} />
          <p className="field__hint">
            Keeping both adds a number to the new copy. Replacing moves the existing file to the trash first, so nothing
            is lost either way.
          </p>
        </div>
      </Dialog>
    </>
  );
}
