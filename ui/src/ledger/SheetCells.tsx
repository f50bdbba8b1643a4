// The lines of the ledger sheet: one cell per shown column, the line with its
// selection box and menu key, and the body that draws only the lines near the
// visible part (useRowWindow.ts), spacers standing in for the rest.
import { File, Paperclip } from "lucide-react";
import { memo, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";
import { moneyText } from "../formats";
import { Badge, Checkbox } from "../primitives";
import type { LedgerRow } from "../types";
import { statementMarks, type ColumnKey } from "./columns";
import { menuKey, type MenuEvent } from "./rowMenu";
import { useRowWindow } from "./useRowWindow";

export interface LineProps {
  row: LedgerRow;
  /** Its place among the rows shown. */
  index: number;
  keys: readonly ColumnKey[];
  chosen: boolean;
  onToggle: (id: string) => void;
  onMenu: (event: MenuEvent, row: LedgerRow) => void;
  onOpenFile: (event: ReactMouseEvent, row: LedgerRow) => void;
  onAttach: (ids: readonly string[]) => void;
  onOpenStatement?: (relative: string) => void;
}

function cell(key: ColumnKey, row: LedgerRow, p: LineProps): ReactNode {
  switch (key) {
    case "date":
      return (
        <td key={key} className="book__date">
          {row.occurred_on ?? <span className="book__unread">not dated</span>}
        </td>
      );
    case "description":
      return (
        <td key={key} className="book__what" title={row.description ?? "Not read yet"}>
          {row.description ?? <span className="book__unread">Not read yet</span>}
        </td>
      );
    case "nickname":
      return (
        <td key={key} className="book__nickname" title={row.nickname ?? undefined}>
          {row.nickname ?? ""}
        </td>
      );
    case "shared":
      return (
        <td key={key} className="book__shared" title={row.shared_rule ? `Named by your rule “${row.shared_rule}”` : undefined}>
          {row.shared_as ?? ""}
        </td>
      );
    case "out":
      return (
        <td key={key} className="book__money">
          {row.direction === "out" ? moneyText(row.amount) : ""}
        </td>
      );
    case "in":
      return (
        <td key={key} className="book__money book__in">
          {row.direction === "in" ? moneyText(row.amount) : ""}
        </td>
      );
    case "balance":
      return (
        <td key={key} className="book__money book__balance">
          {moneyText(row.balance_after)}
        </td>
      );
    case "attachment":
      return (
        <td key={key} className="book__attachment">
          {row.attachments.length > 0 ? (
            <button
              type="button"
              className="book__open"
              tabIndex={-1}
              title={row.attachments.join(", ")}
              onClick={(e) => p.onOpenFile(e, row)}
            >
              <Paperclip size={13} aria-hidden="true" />
              <span className="book__name">{row.attachments.length === 1 ? row.attachments[0] : `${row.attachments.length} files`}</span>
            </button>
          ) : (
            <button type="button" className="book__attach" tabIndex={-1} onClick={() => p.onAttach([row.id])}>
              + Attach
            </button>
          )}
        </td>
      );
    case "category":
      return (
        <td
          key={key}
          className="book__category"
          title={row.rule ? `${row.category_name ?? ""} · included by your rule “${row.rule}”` : (row.category_name ?? "No category")}
        >
          {row.category_name ?? <span className="book__unread">No category</span>}
        </td>
      );
    case "account":
      return (
        <td key={key} className="book__account" title={row.account_label ?? "No account"}>
          {row.account_label ?? <span className="book__unread">No account</span>}
        </td>
      );
    case "statement": {
      const marks = statementMarks(row);
      return (
        <td key={key}>
          <span className="book__from" title={marks.length > 0 ? marks.join(" · ") : undefined}>
            <button
              type="button"
              className="book__open"
              tabIndex={-1}
              title={`Open ${row.relative}`}
              onClick={() => p.onOpenStatement?.(row.relative)}
            >
              <File size={13} aria-hidden="true" />
              <span className="book__name">{row.relative}</span>
            </button>
            {marks.map((mark) => (
              <Badge key={mark} tone={mark === "Confirmed by you" ? "neutral" : "warning"}>
                {mark}
              </Badge>
            ))}
          </span>
        </td>
      );
    }
  }
}

const Line = memo(function Line(p: LineProps) {
  const { row, index, keys, chosen, onToggle, onMenu } = p;
  return (
    <tr
      className={chosen ? "book__line--chosen" : undefined}
      data-index={index}
      onContextMenu={(e) => onMenu(e, row)}
      onKeyDown={(e) => {
        if (!menuKey(e)) return;
        const box = (e.target as HTMLElement).getBoundingClientRect();
        onMenu({ preventDefault: () => e.preventDefault(), clientX: box.left, clientY: box.bottom }, row);
      }}
    >
      <td className="book__tick">
        <Checkbox
          checked={chosen}
          label={`Select the transaction of ${moneyText(row.amount)} on ${row.occurred_on ?? row.relative}`}
          onChange={() => onToggle(row.id)}
        />
      </td>
      {keys.map((key) => cell(key, row, p))}
    </tr>
  );
});

export interface SheetBodyProps extends Omit<LineProps, "row" | "index" | "chosen"> {
  rows: readonly LedgerRow[];
  chosen: ReadonlySet<string>;
}

/**
 * The lines of the sheet. The scroll position lives here rather than in the
 * sheet, so a scroll redraws only the lines and the spacers that stand in for
 * the lines not drawn; the headings, menus and dialogs stay as they are.
 */
export function SheetBody({ rows, chosen, keys, onToggle, onMenu, onOpenFile, onAttach, onOpenStatement }: SheetBodyProps) {
  const win = useRowWindow(rows.length);
  const visible = rows.slice(win.first, win.last);
  return (
    <tbody ref={win.body} onKeyDown={win.onKeyDown} onFocus={win.onFocus}>
      {win.first > 0 && (
        <tr className="book__spacer" aria-hidden="true">
          <td colSpan={keys.length + 1} style={{ height: win.first * win.lineHeight }} />
        </tr>
      )}
      {visible.map((row, i) => (
        <Line
          key={row.id}
          row={row}
          index={win.first + i}
          keys={keys}
          chosen={chosen.has(row.id)}
          onToggle={onToggle}
          onMenu={onMenu}
          onOpenFile={onOpenFile}
          onAttach={onAttach}
          onOpenStatement={onOpenStatement}
        />
      ))}
      {win.last < rows.length && (
        <tr className="book__spacer" aria-hidden="true">
          <td colSpan={keys.length + 1} style={{ height: (rows.length - win.last) * win.lineHeight }} />
        </tr>
      )}
    </tbody>
  );
}
