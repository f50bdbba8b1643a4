// The headings of the ledger sheet: each sorts on a click and moves by
// dragging, the names' and categories' headings carry their hint and manage
// buttons, and the grips between headings resize the columns.
import { useSortable } from "@dnd-kit/sortable";
import { useState, type CSSProperties, type PointerEvent as ReactPointerEvent } from "react";
import { HintBubble, ManageButton } from "../primitives";
import { nicknameExplanation, sharedAsExplanation } from "../names/names";
import { columnSpec, type ColumnKey } from "./columns";
import type { LedgerOrder } from "./order";
import { rootFontSize, type useColumnSizing } from "./useColumnSizing";

const MONEY: ReadonlySet<ColumnKey> = new Set(["out", "in", "balance"]);

export function Heading({
  columnKey,
  order,
  onSort,
  onManage,
}: {
  columnKey: ColumnKey;
  order: LedgerOrder;
  onSort: (key: ColumnKey) => void;
  onManage: (key: ColumnKey) => void;
}) {
  const { setNodeRef, listeners, transform, transition, isDragging } = useSortable({ id: columnKey });
  const { heading } = columnSpec(columnKey);
  const note = columnKey === "nickname" ? " (only you)" : columnKey === "shared" ? " (AI)" : "";
  const sorted = order.key === columnKey;
  const direction = order.descending ? "descending" : "ascending";
  const style: CSSProperties = {
    transform: transform ? `translate3d(${Math.round(transform.x)}px, 0, 0)` : undefined,
    transition,
  };
  return (
    <th
      ref={setNodeRef}
      style={style}
      aria-sort={sorted ? direction : "none"}
      className={[MONEY.has(columnKey) ? "book__money" : "", isDragging ? "book__dragging" : ""].join(" ").trim() || undefined}
      data-dragging={isDragging ? "" : undefined}
      data-column={columnKey}
      {...listeners}
    >
      <div className="book__head">
        <button
          type="button"
          className="book__sort"
          title={heading + note}
          aria-label={sorted ? `${heading}, sorted ${direction}. Reverse` : `Sort by ${heading}`}
          onClick={() => onSort(columnKey)}
        >
          <span className="book__name">{heading}</span>
          {note && <span className="book__who">{note}</span>}
          {sorted && (
            <span className="book__arrow" aria-hidden="true">
              {order.descending ? "↓" : "↑"}
            </span>
          )}
        </button>
        {columnKey === "nickname" && (
          <>
            <HintBubble text={nicknameExplanation} />
            <ManageButton label="Manage nicknames" onClick={() => onManage(columnKey)} />
          </>
        )}
        {columnKey === "shared" && (
          <>
            <HintBubble text={sharedAsExplanation} />
            <ManageButton label="Manage shared as" onClick={() => onManage(columnKey)} />
          </>
        )}
        {columnKey === "category" && <ManageButton label="Manage categories" onClick={() => onManage(columnKey)} />}
      </div>
    </th>
  );
}

export function Grip({
  columnKey,
  left,
  width,
  sizing,
}: {
  columnKey: ColumnKey;
  left: number;
  width: number;
  sizing: ReturnType<typeof useColumnSizing>;
}) {
  const [dragging, setDragging] = useState(false);
  const { heading, min } = columnSpec(columnKey);
  const down = (event: ReactPointerEvent<HTMLDivElement>) => {
    event.preventDefault();
    event.stopPropagation();
    const grip = event.currentTarget;
    grip.setPointerCapture?.(event.pointerId);
    const startX = event.clientX;
    const size = rootFontSize();
    sizing.begin(columnKey);
    setDragging(true);
    const move = (e: PointerEvent) => sizing.drag(columnKey, (e.clientX - startX) / size);
    const up = () => {
      grip.removeEventListener("pointermove", move);
      grip.removeEventListener("pointerup", up);
      grip.removeEventListener("pointercancel", up);
      setDragging(false);
      sizing.end();
    };
    grip.addEventListener("pointermove", move);
    grip.addEventListener("pointerup", up);
    grip.addEventListener("pointercancel", up);
  };
  return (
    <div
      className="book__grip"
      role="separator"
      aria-orientation="vertical"
      aria-label={`Resize the ${heading} column`}
      aria-valuenow={Math.round(width * 16) / 16}
      aria-valuemin={min}
      aria-valuemax={60}
      tabIndex={0}
      data-dragging={dragging ? "" : undefined}
      style={{ left: `${left - 0.25}rem` }}
      onPointerDown={down}
      onDoubleClick={() => sizing.reset(columnKey)}
      onKeyDown={(e) => {
        if (e.key === "ArrowLeft" || e.key === "ArrowRight") {
          e.preventDefault();
          sizing.step(columnKey, e.key === "ArrowLeft" ? -0.5 : 0.5);
        }
      }}
    />
  );
}
