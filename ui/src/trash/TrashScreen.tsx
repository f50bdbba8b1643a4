// The trash: documents moved out of the library, kept until the person puts
// them back or deletes them for good, keeping the figures read from them or
// removing everything. Entries and operations come from the file stores.
import { useMemo, useState, type MouseEvent } from "react";
import type { ViewKey } from "../app/views";
import { PageBody, PageHeader } from "../frame/layout";
import { ParentCrumbs } from "../frame/shell";
import {
  ActionsMenu,
  Badge,
  bulkActions,
  Button,
  Checkbox,
  Dialog,
  EmptyState,
  Notice,
  rightClickKeys,
  Row,
  SelectionBar,
  useContextMenu,
  useSelection,
} from "../primitives";
import type { FileActions } from "../stores";
import type { TrashEntry } from "../types";

export interface TrashScreenProps {
  entries: readonly TrashEntry[];
  restore: FileActions["restore"];
  deleteForGood: FileActions["deleteForGood"];
  empty: FileActions["empty"];
  navigate: (view: ViewKey) => void;
}

/** What the delete dialog is about: the whole trash, or some entries. */
type Pending = "all" | TrashEntry[];

export function TrashScreen({ entries, restore, deleteForGood, empty, navigate }: TrashScreenProps) {
  const ids = useMemo(() => entries.map((e) => e.id), [entries]);
  const selection = useSelection(ids);
  const menu = useContextMenu();
  const [pending, setPending] = useState<Pending | null>(null);

  const onRowMenu = (entry: TrashEntry, event: MouseEvent<HTMLDivElement>) => {
    const [acts, replace] = rightClickKeys(entry.id, selection.keys);
    if (replace) selection.replace(replace);
    const chosen = entries.filter((e) => acts.includes(e.id));
    menu.open(
      event,
      bulkActions(
        [
          {
            label: "Restore {n} documents",
            one: "Restore document",
            onSelect: () => {
              void restore(acts);
              selection.clear();
            },
          },
          {
            label: "Delete {n} documents for good",
            one: "Delete document for good",
            tone: "danger",
            separated: true,
            onSelect: () => setPending(chosen),
          },
        ],
        acts.length,
      ),
    );
  };

  const choose = (keep: boolean) => {
    const what = pending;
    setPending(null);
    selection.clear();
    if (what === null) return;
    if (what === "all" && !keep) {
      void empty();
      return;
    }
    const list = what === "all" ? [...entries] : what;
    // One after the other; a failing one does not stop those after it.
    void (async () => {
      for (const entry of list) await deleteForGood(entry, keep);
    })();
  };

  const count = pending === "all" ? entries.length : (pending?.length ?? 0);
  const title =
    pending !== "all" && count === 1 ? "Delete this document?" : `Delete ${count} ${count === 1 ? "document" : "documents"}?`;

  return (
    <>
      <PageHeader
        title="Trash"
        subtitle="Deleted documents stay here until you remove them."
        trail={<ParentCrumbs view="trash" navigate={navigate} />}
        actions={
          entries.length > 0 ? (
            <Button variant="danger" onClick={() => setPending("all")}>
              Empty trash
            </Button>
          ) : undefined
        }
      />
      <PageBody>
        <ActionsMenu state={menu} label="Actions for the selected documents" />
        {entries.length === 0 ? (
          <EmptyState
            title="Trash is empty"
            body="Anything you delete lands here first, so nothing is ever gone by accident."
          />
        ) : (
          <div className="rows rows--selectable">
            <SelectionBar
              chosen={selection.chosen}
              total={entries.length}
              noun={["document", "documents"]}
              onSelectAll={selection.selectAll}
              onClear={selection.clear}
              hint="right-click a row for actions"
            />
            {entries.map((entry) => (
              <Row
                key={entry.id}
                lead={
                  <Checkbox
                    checked={selection.isSelected(entry.id)}
                    onChange={() => selection.toggle(entry.id)}
                    label={`Select ${entry.original_name}`}
                  />
                }
                title={entry.original_name}
                badge={<Badge tone="warning">Deleted</Badge>}
                onContextMenu={(e) => onRowMenu(entry, e)}
              />
            ))}
          </div>
        )}
      </PageBody>
      <Dialog
        open={pending !== null}
        title={title}
        onClose={() => setPending(null)}
        actions={
          <>
            <Button onClick={() => setPending(null)}>Cancel</Button>
            <Button variant="primary" onClick={() => choose(true)}>
              Delete the files only
            </Button>
            <Button variant="danger" onClick={() => choose(false)}>
              Delete everything
            </Button>
          </>
        }
      >
        {Array.isArray(pending) && (
          <ul className="dialog__names">
            {pending.map((e) => (
              <li key={e.id}>
                <strong>{e.original_name}</strong>
              </li>
            ))}
          </ul>
        )}
        <dl className="dialog__choices">
          <dt>Delete the files only</dt>
          <dd>Keeps the numbers in your ledger and statement view but removes the file it read from.</dd>
          <dt>Delete everything</dt>
          <dd>Keep nothing. This will also remove ledger records and affect the numbers on the ledger.</dd>
        </dl>
        <p className="field__hint">An attachment goes completely either way, with its links to transactions. The transactions stay.</p>
        <Notice tone="warning">Neither can be undone.</Notice>
        <p className="dialog__aside">
          Your original copy on the device may still exist since we made a copy of it when you added it.
        </p>
      </Dialog>
    </>
  );
}
