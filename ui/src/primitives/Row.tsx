// One row of a list, and the heading line above a list of rows with its
// sortable columns.
import type { KeyboardEvent, MouseEvent, ReactNode } from "react";

export interface RowProps {
  title: ReactNode;
  meta?: ReactNode;
  badge?: ReactNode;
  /** Inside the title, after its text. */
  count?: ReactNode;
  /** Before everything, typically a Checkbox. */
  lead?: ReactNode;
  columns?: ReactNode[];
  pinned?: ReactNode;
  /** Typically a MenuButton; clicks and keys there never act on the row. */
  actions?: ReactNode;
  selected?: boolean;
  nested?: boolean;
  onClick?: () => void;
  onContextMenu?: (event: MouseEvent<HTMLDivElement>) => void;
}

/** A text cut at the edge of its column can still be read whole from its title. */
const titleOf = (content: ReactNode): string | undefined =>
  typeof content === "string" && content !== "" ? content : typeof content === "number" ? String(content) : undefined;

export function Row({ title, meta, badge, count, lead, columns, pinned, actions, selected, nested, onClick, onContextMenu }: RowProps) {
  // A row that holds controls of its own (a check box, pinned buttons, a menu) is not itself
  // announced as a button, since a button's content is read as plain text and those controls
  // would be lost to assistive technology; it stays in the tab order and activates by key.
  const holdsControls = lead !== undefined || pinned !== undefined || actions !== undefined;
  const classes = ["row"];
  if (!onClick) classes.push("row--static");
  if (nested) classes.push("row--nested");
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (!onClick || event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onClick();
    }
  };
  return (
    <div
      className={classes.join(" ")}
      role={onClick && !holdsControls ? "button" : undefined}
      tabIndex={onClick ? 0 : undefined}
      aria-current={onClick && selected ? true : undefined}
      onClick={onClick}
      onKeyDown={onClick ? onKeyDown : undefined}
      onContextMenu={onContextMenu}
    >
      {lead}
      <span className={columns ? "row__main row__main--columns" : "row__main"}>
        <span className="row__title" title={titleOf(title)}>
          {title}
          {count !== undefined && <span className="row__count">{count}</span>}
        </span>
        {meta !== undefined && (
          <span className="row__meta" title={titleOf(meta)}>
            {meta}
          </span>
        )}
        {columns?.map((cell, i) => (
          <span key={i} className="row__cell" title={titleOf(cell)}>
            {cell}
          </span>
        ))}
      </span>
      {badge}
      {pinned !== undefined && <span className="row__pinned">{pinned}</span>}
      {actions !== undefined && (
        <span className="row__actions" onClick={(e) => e.stopPropagation()}>
          {actions}
        </span>
      )}
    </div>
  );
}

export interface SortableColumn {
  /** Heading text; may be empty. */
  label: string;
  /** The sort key the column stands for; without it the column cannot be sorted. */
  sort?: string;
}

export interface RowsHeadProps {
  columns: readonly SortableColumn[];
  /** Keeps the place of a check box column. */
  selectable?: boolean;
  sortedBy?: string;
  descending?: boolean;
  onSort?: (key: string) => void;
}

export function RowsHead({ columns, selectable, sortedBy, descending, onSort }: RowsHeadProps) {
  return (
    // A one-row table to assistive technology, so each heading may carry its sort order.
    <div className="rows__head" role="table" aria-label="Columns">
      {selectable && <span className="rows__head-lead" />}
      <span className="row__main row__main--columns" role="row">
        {columns.map((column, i) => {
          const on = column.sort !== undefined && column.sort === sortedBy;
          const sort = column.sort === undefined ? undefined : on ? (descending ? "descending" : "ascending") : "none";
          return (
            <span key={column.sort ?? `${i}:${column.label}`} className="row__cell" role="columnheader" aria-sort={sort}>
              {onSort && column.sort !== undefined ? (
                <button
                  type="button"
                  className={on ? "sorter sorter--on" : "sorter"}
                  title={column.label || undefined}
                  onClick={() => onSort(column.sort!)}
                >
                  {column.label}
                  {on && (
                    <span className="sorter__arrow" aria-hidden="true">
                      {descending ? "↓" : "↑"}
                    </span>
                  )}
                </button>
              ) : (
                column.label
              )}
            </span>
          );
        })}
      </span>
      <span className="rows__head-tail" />
    </div>
  );
}
