// The stored column layout as a hook, the button that opens the "Columns"
// dialog, and the dialog in which columns are shown, hidden and moved
// without dragging.
import { useCallback, useState } from "react";
import { Button, Checkbox, Dialog } from "../primitives";
import {
  columnSpec,
  DEFAULT_LAYOUT,
  readLayout,
  stepColumn,
  toggleColumn,
  visibleColumns,
  writeLayout,
  type ColumnKey,
  type ColumnLayout,
} from "./columns";

/** The layout read when the screen opens; the setter stores a change, then shows it. */
export function useColumnLayout(): [ColumnLayout, (layout: ColumnLayout) => void] {
  const [layout, setLayout] = useState<ColumnLayout>(readLayout);
  const set = useCallback((next: ColumnLayout) => {
    writeLayout(next);
    setLayout(next);
  }, []);
  return [layout, set];
}

export function ColumnsButton({ layout, onClick }: { layout: ColumnLayout; onClick: () => void }) {
  const n = layout.hidden.length;
  return <Button onClick={onClick}>{n === 0 ? "Columns" : `Columns · ${n} hidden`}</Button>;
}

export function ColumnChooser({
  open,
  layout,
  without = [],
  onChange,
  onClose,
}: {
  open: boolean;
  layout: ColumnLayout;
  without?: readonly ColumnKey[];
  onChange: (layout: ColumnLayout) => void;
  onClose: () => void;
}) {
  const listed = layout.order.filter((k) => !without.includes(k));
  const shown = visibleColumns(layout).filter((k) => !without.includes(k));
  return (
    <Dialog
      open={open}
      title="Columns"
      onClose={onClose}
      actions={
        <>
          <Button onClick={() => onChange(DEFAULT_LAYOUT)}>Reset columns</Button>
          <Button variant="primary" onClick={onClose}>
            Done
          </Button>
        </>
      }
    >
      <p className="field__hint">Drag a heading sideways to move its column. Date, Item, Out and In are always shown.</p>
      <ul className="columns-list">
        {listed.map((key) => {
          const { heading, hideable } = columnSpec(key);
          const at = shown.indexOf(key);
          return (
            <li key={key} className="columns-list__row">
              <span className="columns-list__name">
                {hideable ? (
                  <label>
                    <Checkbox checked={at >= 0} label={heading} onChange={() => onChange(toggleColumn(layout, key))} />
                    {heading}
                  </label>
                ) : (
                  heading
                )}
              </span>
              <span className="columns-list__moves">
                <Button
                  size="sm"
                  aria-label={`Move ${heading} left`}
                  disabled={at <= 0}
                  onClick={() => onChange(stepColumn(layout, key, -1, shown))}
                >
                  Move left
                </Button>
                <Button
                  size="sm"
                  aria-label={`Move ${heading} right`}
                  disabled={at < 0 || at === shown.length - 1}
                  onClick={() => onChange(stepColumn(layout, key, 1, shown))}
                >
                  Move right
                </Button>
              </span>
            </li>
          );
        })}
      </ul>
    </Dialog>
  );
}
