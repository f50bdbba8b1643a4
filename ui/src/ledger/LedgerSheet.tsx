// The one table of transactions (block `book`), shared by the ledger screen and
// a statement's page. It draws the rows it is given in the shared column
// layout: headings sort on a click and move by dragging, grips resize, rows
// are chosen and acted on by a right-click menu whose dialogs file them into
// categories or give them shared-as names and nicknames. A long list draws
// only the lines near the visible part, so tens of thousands of rows scroll
// as fast as a few (useRowWindow.ts). From the keyboard each line is one tab
// stop (its selection box), Up and Down go from line to line, the Menu key or
// Shift+F10 opens its menu, and a focused line is kept in view below the
// sticky headings.
import { closestCenter, DndContext, PointerSensor, useSensor, useSensors, type DragEndEvent } from "@dnd-kit/core";
import { horizontalListSortingStrategy, SortableContext, useSortable } from "@dnd-kit/sortable";
import { File, Paperclip } from "lucide-react";
import {
  memo,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from "react";
import { api } from "../commands";
import type { ReportError } from "../errors";
import { useChangeCount } from "../events";
import { moneyText } from "../formats";
import {
  ActionsMenu,
  Badge,
  bulkActions,
  Checkbox,
  HintBubble,
  ManageButton,
  rightClickKeys,
  SelectionBar,
  useContextMenu,
  useSelection,
  type ActionSpec,
} from "../primitives";
import type { Contact, LedgerRow } from "../types";
import { CategoriesDialog, useCategories } from "../categories/CategoriesDialog";
import { CategorizeDialog, commonCategory } from "../categories/CategorizeDialog";
import { attachFiles } from "../documents/attachFiles";
import { NamesDialog, NicknameDialog } from "../names/NamesList";
import { nicknameExplanation, sharedAsExplanation } from "../names/names";
import { SharedAsDialog } from "../names/SharedAsDialog";
import { ColumnChooser } from "./ColumnChooser";
import {
  columnFloors,
  columnSpec,
  moveColumn,
  sheetWidth,
  statementMarks,
  TICK_WIDTH,
  visibleColumns,
  type ColumnKey,
  type ColumnLayout,
} from "./columns";
import { toggleLedgerOrder, type LedgerOrder } from "./filters";
import { rootFontSize, useColumnSizing } from "./useColumnSizing";
import { useRowWindow, WINDOW_FROM } from "./useRowWindow";
import "./ledger.css";

export interface LedgerSheetProps {
  /** The rows to show, already filtered and ordered. */
  rows: readonly LedgerRow[];
  /** Every row the caller read; menus and dialogs look rows up here. */
  everything: readonly LedgerRow[];
  order: LedgerOrder;
  onOrder: (change: (order: LedgerOrder) => LedgerOrder) => void;
  layout: ColumnLayout;
  onLayout: (layout: ColumnLayout) => void;
  /** Whether the "Columns" dialog is open. */
  arranging: boolean;
  onArranging: (open: boolean) => void;
  /** Columns this sheet never shows. */
  without?: readonly ColumnKey[];
  /** The selection empties whenever it changes. */
  resetKey?: string;
  search?: string;
  /** Shown instead of the table when there are no rows. */
  empty: ReactNode;
  /** More entries for the row menu, for a right-clicked row and the ids acted on. */
  actions?: (row: LedgerRow, ids: readonly string[]) => ActionSpec[];
  onOpenStatement?: (relative: string) => void;
  onError: ReportError;
  /** A short confirmation of a finished action. */
  onDone: (message: ReactNode) => void;
}

const MONEY: ReadonlySet<ColumnKey> = new Set(["out", "in", "balance"]);

type Dialogs =
  | { kind: "categorize"; ids: string[]; clearing: boolean }
  | { kind: "categories" }
  | { kind: "shared"; rows: LedgerRow[]; contacts: Contact[]; clearing: boolean }
  | { kind: "nickname"; contact: Contact | null }
  | { kind: "names" }
  | null;

function Heading({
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

/** What opening a menu needs of the event: a right-click, or a key on a focused line. */
type MenuEvent = { preventDefault(): void; clientX: number; clientY: number };

interface LineProps {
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

/** The key that opens a focused line's menu, as the web view's own menu would. */
const menuKey = (event: { key: string; shiftKey: boolean }) => event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey);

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

function Grip({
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

interface SheetBodyProps extends Omit<LineProps, "row" | "index" | "chosen"> {
  rows: readonly LedgerRow[];
  chosen: ReadonlySet<string>;
}

/**
 * The lines of the sheet. The scroll position lives here rather than in the
 * sheet, so a scroll redraws only the lines and the spacers that stand in for
 * the lines not drawn; the headings, menus and dialogs stay as they are.
 */
function SheetBody({ rows, chosen, keys, onToggle, onMenu, onOpenFile, onAttach, onOpenStatement }: SheetBodyProps) {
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

/** Rows by id, the index made only when a menu or dialog first looks a row up. */
function lazyIndex(rows: readonly LedgerRow[]): (id: string) => LedgerRow | undefined {
  let index: Map<string, LedgerRow> | null = null;
  return (id) => {
    index ??= new Map(rows.map((r) => [r.id, r]));
    return index.get(id);
  };
}

export function LedgerSheet({
  rows,
  everything,
  order,
  onOrder,
  layout,
  onLayout,
  arranging,
  onArranging,
  without = [],
  resetKey = "",
  search = "",
  empty,
  actions,
  onOpenStatement,
  onError,
  onDone,
}: LedgerSheetProps) {
  const shown = useMemo(() => visibleColumns(layout).filter((k) => !without.includes(k)), [layout, without]);
  const ids = useMemo(() => rows.map((r) => r.id), [rows]);
  const selection = useSelection(ids, resetKey);
  const floors = useMemo(() => columnFloors(rows), [rows]);
  const sizing = useColumnSizing(shown, floors);
  const menu = useContextMenu();
  const headMenu = useContextMenu();
  const filesMenu = useContextMenu();
  const [dialog, setDialog] = useState<Dialogs>(null);
  const [contacts, setContacts] = useState<Contact[]>([]);
  const changes = useChangeCount(["documents", "accounts"]);
  const categories = useCategories(changes, onError);

  const chosenSet = useMemo(() => new Set(selection.keys), [selection.keys]);
  const byId = useMemo(() => lazyIndex(everything), [everything]);

  // Lines get stable callbacks that read the latest state.
  const latest = useRef({ selection, rows, byId });
  latest.current = { selection, rows, byId };

  const readContacts = useCallback(() => api.contacts_list(), []);
  const namesOpen = dialog?.kind === "nickname" || dialog?.kind === "names";
  useEffect(() => {
    if (!namesOpen) return;
    let current = true;
    readContacts().then((list) => current && setContacts(list), (e) => current && onError(e));
    return () => {
      current = false;
    };
  }, [namesOpen, changes, readContacts, onError]);

  const done = useCallback(() => {
    setDialog(null);
    latest.current.selection.clear();
  }, []);

  // Files picked, brought into the library and linked; cancelling does nothing.
  const attach = useCallback(
    (ids: readonly string[]) =>
      void attachFiles(ids).then((message) => {
        if (message === null) return;
        onDone(message);
        latest.current.selection.clear();
      }, onError),
    [onDone, onError],
  );

  const openMenu = menu.open;
  const openRowMenu = useCallback(
    (event: MenuEvent, row: LedgerRow) => {
      const { selection: sel, byId: rowsById } = latest.current;
      const [acts, replace] = rightClickKeys(row.id, sel.keys);
      if (replace) sel.replace(replace);
      const acted = acts.map((id) => rowsById(id)).filter((r): r is LedgerRow => r !== undefined);
      const n = acts.length;
      const names = new Set(acted.map((r) => r.shared_as));
      const oneName = names.size === 1 && !names.has(null) ? [...names][0] : null;
      const contactFor = (name: string) => readContacts().then((list) => list.find((c) => c.name === name) ?? null);
      const specs: (ActionSpec | null | false)[] = [
        { label: "Set category", onSelect: () => setDialog({ kind: "categorize", ids: acts, clearing: false }) },
        row.category_id !== null && {
          label: "Clear category",
          onSelect: () =>
            api.rules_matched(acts, null).then((matches) => {
              if (matches.length > 0) setDialog({ kind: "categorize", ids: acts, clearing: true });
              else return api.categories_assign(acts, null).then(() => latest.current.selection.clear());
            }, onError).catch(onError),
        },
        { label: "Manage categories", onSelect: () => setDialog({ kind: "categories" }) },
        row.description !== null && {
          label: "Set shared as",
          separated: true,
          onSelect: () =>
            readContacts().then(
              (list) => {
                setContacts(list);
                setDialog({ kind: "shared", rows: acted.filter((r) => r.description !== null), contacts: list, clearing: false });
              },
              onError,
            ),
        },
        acted.some((r) => r.shared_as !== null) && {
          label: "Clear shared as",
          onSelect: () => {
            const named = acted.filter((r) => r.shared_as !== null);
            const descriptions = named.map((r) => r.description).filter((d): d is string => d !== null && d.trim() !== "");
            api.contacts_rule_matched(descriptions, null).then((matches) => {
              if (matches.length > 0) setDialog({ kind: "shared", rows: named, contacts, clearing: true });
              else return api.contacts_unname(descriptions).then(() => latest.current.selection.clear());
            }, onError).catch(onError);
          },
        },
        { label: "Manage shared as", onSelect: () => setDialog({ kind: "names" }) },
        row.description !== null && {
          label: "Set nickname",
          separated: true,
          muted: oneName !== null ? undefined : acted.some((r) => r.shared_as === null) ? "set shared as first" : "more than one shared-as name",
          onSelect: () => {
            if (oneName !== null) contactFor(oneName).then((contact) => setDialog({ kind: "nickname", contact }), onError);
          },
        },
        oneName !== null &&
          acted.some((r) => r.nickname !== null) && {
            label: "Clear nickname",
            onSelect: () =>
              contactFor(oneName).then((contact) => {
                if (contact) return api.contacts_nickname(contact.id, null).then(() => latest.current.selection.clear());
              }).catch(onError),
          },
        { label: "Manage nicknames", onSelect: () => setDialog({ kind: "names" }) },
        { label: "Attach a file…", separated: true, onSelect: () => attach(acts) },
        ...row.attachments.map((path) => ({
          label: `Open ${path}`,
          single: true,
          onSelect: () => void api.library_open(path).catch(onError),
        })),
        ...(actions ? actions(row, acts) : []),
        onOpenStatement !== undefined && {
          label: "Open statement",
          single: true,
          separated: true,
          onSelect: () => onOpenStatement(row.relative),
        },
      ];
      openMenu(event, bulkActions(specs, n));
    },
    [actions, attach, contacts, openMenu, onError, onOpenStatement, readContacts],
  );

  const openFilesMenu = filesMenu.open;
  const openFile = useCallback(
    (event: ReactMouseEvent, row: LedgerRow) => {
      if (row.attachments.length === 1) {
        void api.library_open(row.attachments[0]).catch(onError);
        return;
      }
      openFilesMenu(
        event,
        row.attachments.map((path) => ({ label: `Open ${path}`, onSelect: () => void api.library_open(path).catch(onError) })),
      );
    },
    [openFilesMenu, onError],
  );

  const toggle = useCallback((id: string) => latest.current.selection.toggle(id), []);
  const sort = useCallback((key: ColumnKey) => onOrder((o) => toggleLedgerOrder(o, key)), [onOrder]);
  const manage = useCallback((key: ColumnKey) => setDialog(key === "category" ? { kind: "categories" } : { kind: "names" }), []);

  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 6 } }));
  const dragEnd = (event: DragEndEvent) => {
    const { active, over } = event;
    if (over && active.id !== over.id) onLayout(moveColumn(layout, active.id as ColumnKey, over.id as ColumnKey));
  };

  const { widths } = sizing;
  let edge = TICK_WIDTH;
  const grips = shown.slice(0, -1).map((key) => {
    edge += widths[key];
    return <Grip key={key} columnKey={key} left={edge} width={widths[key]} sizing={sizing} />;
  });

  const headItems = [
    { label: "Show or hide columns…", onSelect: () => onArranging(true) },
    { label: "Reset column widths", onSelect: sizing.resetAll },
  ];

  const categorizeRows = dialog?.kind === "categorize" ? dialog.ids.map((id) => byId(id)).filter((r): r is LedgerRow => !!r) : [];

  return (
    <>
      <SelectionBar
        chosen={selection.chosen}
        total={rows.length}
        noun={["transaction", "transactions"]}
        hint="right-click a row for actions"
        onSelectAll={selection.selectAll}
        onClear={selection.clear}
      />
      {rows.length === 0 ? (
        empty
      ) : (
        <div className={rows.length > WINDOW_FROM ? "book book--long" : "book"} ref={sizing.bookRef}>
          <div className="book__sheet" style={{ width: `max(100%, ${sheetWidth(widths, shown)}rem)` }}>
            {/* The drag helpers add their own hidden elements, which have no place inside a table. */}
            <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={dragEnd}>
              <table className="book__table">
                <colgroup>
                  <col className="book__col-tick" style={{ width: `${TICK_WIDTH}rem` }} />
                  {shown.map((key) => (
                    <col key={key} style={{ width: `${widths[key]}rem` }} />
                  ))}
                </colgroup>
                <thead>
                  <SortableContext items={shown} strategy={horizontalListSortingStrategy}>
                    <tr
                      onContextMenu={(e) => headMenu.open(e, headItems)}
                      onKeyDown={(e) => {
                        if (!menuKey(e)) return;
                        const box = (e.target as HTMLElement).getBoundingClientRect();
                        headMenu.open({ preventDefault: () => e.preventDefault(), clientX: box.left, clientY: box.bottom }, headItems);
                      }}
                    >
                      <th className="book__tick">
                        <Checkbox
                          checked={selection.all}
                          indeterminate={selection.some}
                          label="Select every transaction shown"
                          onChange={(on) => (on ? selection.selectAll() : selection.clear())}
                        />
                      </th>
                      {shown.map((key) => (
                        <Heading key={key} columnKey={key} order={order} onSort={sort} onManage={manage} />
                      ))}
                    </tr>
                  </SortableContext>
                </thead>
                <SheetBody
                  rows={rows}
                  chosen={chosenSet}
                  keys={shown}
                  onToggle={toggle}
                  onMenu={openRowMenu}
                  onOpenFile={openFile}
                  onAttach={attach}
                  onOpenStatement={onOpenStatement}
                />
              </table>
            </DndContext>
            <div className="book__grips">{grips}</div>
          </div>
        </div>
      )}
      <ActionsMenu state={menu} label="Actions for the selected transactions" />
      <ActionsMenu state={headMenu} label="Column actions" />
      <ActionsMenu state={filesMenu} label="Attached files" />
      <ColumnChooser open={arranging} layout={layout} without={without} onChange={onLayout} onClose={() => onArranging(false)} />
      <CategorizeDialog
        open={dialog?.kind === "categorize"}
        rows={categorizeRows}
        search={search}
        clearing={dialog?.kind === "categorize" && dialog.clearing}
        categories={categories ?? []}
        current={dialog?.kind === "categorize" ? commonCategory(categorizeRows, dialog.ids) : null}
        onClose={() => setDialog((d) => (d?.kind === "categorize" ? null : d))}
        onFiled={done}
        onManage={() => setDialog({ kind: "categories" })}
        onError={onError}
      />
      <CategoriesDialog
        open={dialog?.kind === "categories"}
        categories={categories}
        entries={everything}
        onClose={() => setDialog((d) => (d?.kind === "categories" ? null : d))}
        onChanged={() => {}}
        onError={onError}
      />
      <SharedAsDialog
        rows={dialog?.kind === "shared" ? dialog.rows : null}
        contacts={dialog?.kind === "shared" ? dialog.contacts : []}
        entries={everything}
        search={search}
        clearing={dialog?.kind === "shared" && dialog.clearing}
        onClose={() => setDialog((d) => (d?.kind === "shared" ? null : d))}
        onDone={done}
        onError={onError}
      />
      <NicknameDialog
        open={dialog?.kind === "nickname"}
        contact={dialog?.kind === "nickname" ? dialog.contact : null}
        onClose={() => setDialog((d) => (d?.kind === "nickname" ? null : d))}
        onSave={(nickname) => {
          const contact = dialog?.kind === "nickname" ? dialog.contact : null;
          if (!contact) return;
          api.contacts_nickname(contact.id, nickname).then(done, onError);
        }}
      />
      <NamesDialog
        open={dialog?.kind === "names"}
        contacts={contacts}
        onClose={() => setDialog((d) => (d?.kind === "names" ? null : d))}
        onError={onError}
      />
    </>
  );
}
