// The dialogs the ledger sheet's menus and headings open: filing rows under a
// category, the categories, giving descriptions a shared-as name, a nickname,
// and the shared-as names. One shows at a time, as `SheetDialog` says.
import { api } from "../commands";
import type { ReportError } from "../errors";
import type { CategoryRow, Contact, LedgerRow } from "../types";
import { CategoriesDialog } from "../categories/CategoriesDialog";
import { CategorizeDialog, commonCategory } from "../categories/CategorizeDialog";
import { NamesDialog, NicknameDialog } from "../names/NamesList";
import { SharedAsDialog } from "../names/SharedAsDialog";
import type { SheetDialog } from "./rowMenu";

export interface SheetDialogsProps {
  dialog: SheetDialog;
  setDialog: (change: SheetDialog | ((dialog: SheetDialog) => SheetDialog)) => void;
  byId: (id: string) => LedgerRow | undefined;
  everything: readonly LedgerRow[];
  search: string;
  categories: CategoryRow[] | null;
  contacts: Contact[];
  /** Closes the dialog and empties the selection after a change. */
  done: () => void;
  onError: ReportError;
}

export function SheetDialogs({ dialog, setDialog, byId, everything, search, categories, contacts, done, onError }: SheetDialogsProps) {
  const categorizeRows = dialog?.kind === "categorize" ? dialog.ids.map((id) => byId(id)).filter((r): r is LedgerRow => !!r) : [];
  return (
    <>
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
