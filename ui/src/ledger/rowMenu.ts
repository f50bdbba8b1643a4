// The row menu of the ledger sheet: what a right-click on a line, or the Menu
// key or Shift+F10 on a focused line, offers for the rows it acts on (the
// chosen ones, or the line alone), and which of the sheet's dialogs each entry
// opens.
import { useCallback, type RefObject } from "react";
import { api } from "../commands";
import type { ReportError } from "../errors";
import { bulkActions, rightClickKeys, type ActionSpec, type ContextMenu, type Selection } from "../primitives";
import type { Contact, LedgerRow } from "../types";

/** What opening a menu needs of the event: a right-click, or a key on a focused line. */
export type MenuEvent = { preventDefault(): void; clientX: number; clientY: number };

/** The key that opens a focused line's menu, as the web view's own menu would. */
export const menuKey = (event: { key: string; shiftKey: boolean }) =>
  event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey);

/** The dialog the sheet shows, if any. */
export type SheetDialog =
  | { kind: "categorize"; ids: string[]; clearing: boolean }
  | { kind: "categories" }
  | { kind: "shared"; rows: LedgerRow[]; contacts: Contact[]; clearing: boolean }
  | { kind: "nickname"; contact: Contact | null }
  | { kind: "names" }
  | null;

export interface RowMenuOptions {
  /** The sheet's latest selection and row lookup, read when the menu opens. */
  latest: RefObject<{ selection: Selection; byId: (id: string) => LedgerRow | undefined }>;
  setDialog: (dialog: SheetDialog) => void;
  readContacts: () => Promise<Contact[]>;
  setContacts: (contacts: Contact[]) => void;
  contacts: Contact[];
  attach: (ids: readonly string[]) => void;
  actions?: (row: LedgerRow, ids: readonly string[]) => ActionSpec[];
  onOpenStatement?: (relative: string) => void;
  onError: ReportError;
  openMenu: ContextMenu["open"];
}

/** Opens the row menu for a line; the callback keeps its identity while its options do. */
export function useRowMenu({
  latest,
  setDialog,
  readContacts,
  setContacts,
  contacts,
  attach,
  actions,
  onOpenStatement,
  onError,
  openMenu,
}: RowMenuOptions): (event: MenuEvent, row: LedgerRow) => void {
  return useCallback(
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
    [latest, setDialog, setContacts, actions, attach, contacts, openMenu, onError, onOpenStatement, readContacts],
  );
}
