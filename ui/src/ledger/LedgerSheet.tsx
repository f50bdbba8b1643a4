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
import { horizontalListSortingStrategy, SortableContext } from "@dnd-kit/sortable";
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";
import { api } from "../commands";
import type { ReportError } from "../errors";
import { useChangeCount } from "../events";
import { ActionsMenu, Checkbox, SelectionBar, useContextMenu, useSelection, type ActionSpec } from "../primitives";
import type { Contact, LedgerRow } from "../types";
import { useCategories } from "../categories/CategoriesDialog";
import { attachFiles } from "../documents/attachFiles";
import { ColumnChooser } from "./ColumnChooser";
import { columnFloors, moveColumn, sheetWidth, TICK_WIDTH, visibleColumns, type ColumnKey, type ColumnLayout } from "./columns";
import { toggleLedgerOrder, type LedgerOrder } from "./order";
import { menuKey, useRowMenu, type SheetDialog } from "./rowMenu";
import { SheetBody } from "./SheetCells";
import { SheetDialogs } from "./SheetDialogs";
import { Grip, Heading } from "./SheetHeadings";
import { useColumnSizing } from "./useColumnSizing";
import { WINDOW_FROM } from "./useRowWindow";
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
  const [dialog, setDialog] = useState<SheetDialog>(null);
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

  const openRowMenu = useRowMenu({
    latest,
    setDialog,
    readContacts,
    setContacts,
    contacts,
    attach,
    actions,
    onOpenStatement,
    onError,
    openMenu: menu.open,
  });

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
      <SheetDialogs
        dialog={dialog}
        setDialog={setDialog}
        byId={byId}
        everything={everything}
        search={search}
        categories={categories}
        contacts={contacts}
        done={done}
        onError={onError}
      />
    </>
  );
}
