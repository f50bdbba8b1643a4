// "Documents to check": the statements not stored as fact and the statements
// that look like twins, each opened on its page to check it. The screen reads
// nothing itself; the list is the documents store's and every act goes to the
// App through a callback.
import { PageBody, PageHeader } from "../frame/layout";
import { ParentCrumbs } from "../frame/shell";
import type { ViewKey } from "../app/views";
import { isTwin, plural, twinExplanation, twinLabel } from "../formats";
import {
  ActionsMenu,
  Badge,
  bulkActions,
  Button,
  Checkbox,
  EmptyState,
  rightClickKeys,
  Row,
  SelectionBar,
  useContextMenu,
  useSelection,
  type ActionSpec,
} from "../primitives";
import type { DocumentRow, ReadingOutcome } from "../types";

export interface ReviewScreenProps {
  documents: readonly DocumentRow[];
  onOpenStatement: (path: string) => void;
  onDiscard: (paths: string[]) => void;
  onTrash: (paths: string[]) => void;
  onOpenFile: (path: string) => void;
  onNavigate: (view: ViewKey) => void;
}

/** The grey line under a listed document's path. */
export function reviewMeta(d: DocumentRow): string {
  const twin = twinExplanation(d);
  if (twin !== null) return twin;
  if (d.review === "unchecked") {
    const waiting = `${d.transactions} ${d.transactions === 1 ? "row" : "rows"} waiting for you to confirm.`;
    return d.checked_day_by_day
      ? `${waiting} They were checked day by day against the balance printed each day.`
      : `${waiting} This statement has no running balance to check them against.`;
  }
  if (d.reading !== null) return NOTHING_READ[d.reading];
  if (d.doc_type === "bank_statement") return NOTHING_READ.not_understood;
  return "Added, but nothing could be read from it";
}

/**
 * The badge beside a listed document, saying what its line says: rows checked
 * day by day against the balance printed each day were checked, though not
 * one by one, so they are never called not checked.
 */
export function reviewBadge(d: DocumentRow): string {
  if (d.review !== "unchecked") return "Unconfirmed";
  return d.checked_day_by_day ? CHECKED_DAY_BY_DAY : "Not checked";
}

export const CHECKED_DAY_BY_DAY = "Checked day by day";

// Why nothing was stored from a document whose reading came to no figures.
const NOTHING_READ: Record<ReadingOutcome, string> = {
  scan: "A scan or a photo: there is no text to read",
  locked: "Locked with a password: open it on its page",
  unreadable: "This file could not be read as a PDF",
  no_table: "Nothing on it was recognised as a table of transactions",
  not_understood: "A bank statement whose figures Quillomere could not read",
  figures_disagree: "A bank statement whose figures did not add up",
  undecided: "A bank statement whose figures could not be checked against its balances",
  not_read: "Nothing has been read from it yet",
};

export function ReviewScreen({ documents, onOpenStatement, onDiscard, onTrash, onOpenFile, onNavigate }: ReviewScreenProps) {
  const unchecked = documents.filter((d) => d.review === "unchecked").map((d) => d.path);
  const selection = useSelection(unchecked);
  const menu = useContextMenu();

  // The entries of a row's right-click menu, for the rows it acts on.
  const menuFor = (d: DocumentRow) => {
    let acts = [d.path];
    if (d.review === "unchecked") {
      const [keys, replace] = rightClickKeys(d.path, selection.keys);
      if (replace) selection.replace(replace);
      acts = keys;
    }
    const specs: (ActionSpec | false)[] = [
      { label: "Review statement", single: true, onSelect: () => onOpenStatement(d.path) },
      { label: "Open original file", single: true, onSelect: () => onOpenFile(d.path) },
      d.review === "unchecked" && {
        label: "Discard figures of {n} statements",
        one: "Discard figures",
        tone: "danger",
        separated: true,
        onSelect: () => {
          onDiscard(acts);
          selection.clear();
        },
      },
      isTwin(d) && { label: "Delete statement", single: true, tone: "danger", separated: true, onSelect: () => onTrash([d.path]) },
    ];
    return bulkActions(specs, acts.length);
  };

  return (
    <>
      <PageHeader
        title="Documents to check"
        subtitle={documents.length > 0 ? `${plural(documents.length, "document")} to check` : undefined}
        trail={<ParentCrumbs view="review" navigate={onNavigate} />}
      />
      <PageBody>
        {documents.length === 0 ? (
          <EmptyState
            title="Nothing to check"
            body="When a value can't be found in the original document, or the figures don't add up, it waits here for you instead of being stored as fact."
          />
        ) : (
          <div className="rows rows--selectable">
            {unchecked.length > 0 && (
              <SelectionBar
                chosen={selection.chosen}
                total={unchecked.length}
                noun={["statement to confirm", "statements to confirm"]}
                onSelectAll={selection.selectAll}
                onClear={selection.clear}
                hint="right-click a row for actions"
              />
            )}
            {documents.map((d) => {
              const label = twinLabel(d) ?? reviewBadge(d);
              return (
                <Row
                  key={d.path}
                  lead={
                    d.review === "unchecked" ? (
                      <Checkbox
                        label={`Select ${d.path}`}
                        checked={selection.isSelected(d.path)}
                        onChange={() => selection.toggle(d.path)}
                      />
                    ) : undefined
                  }
                  title={d.path}
                  meta={reviewMeta(d)}
                  badge={<Badge tone="warning">{label}</Badge>}
                  selected={selection.isSelected(d.path)}
                  onClick={() => onOpenStatement(d.path)}
                  onContextMenu={(event) => menu.open(event, menuFor(d))}
                  pinned={
                    <Button
                      size="sm"
                      onClick={(event) => {
                        event.stopPropagation();
                        onOpenFile(d.path);
                      }}
                    >
                      Open the original
                    </Button>
                  }
                />
              );
            })}
          </div>
        )}
        <ActionsMenu state={menu} label="Actions for the selected statements" />
      </PageBody>
    </>
  );
}
