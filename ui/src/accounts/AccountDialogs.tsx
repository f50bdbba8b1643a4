// Choosing an account for documents, the question "Which account does this
// belong to?", and the question of which folder files about to be added go
// into.
import { Button, Dialog, Row } from "../primitives";
import type { AccountRow, DocTypeInfo, DocTypeKey, DocumentRow } from "../types";
import { accountMeta } from "./useAccounts";

export interface AccountChooserProps {
  accounts: readonly AccountRow[];
  /** The documents concerned. */
  paths: readonly string[];
  readings: ReadonlyMap<string, DocumentRow>;
  /** An account id, or null for no account. */
  onPick: (accountId: string | null) => void;
  onNew: () => void;
}

export function AccountChooser({ accounts, paths, readings, onPick, onNew }: AccountChooserProps) {
  // Only a single document says which row is its own.
  const single = paths.length === 1;
  const own = single ? (readings.get(paths[0])?.account_id ?? null) : undefined;
  return (
    <div className="rows">
      {accounts.map((a) => (
        <Row
          key={a.id}
          title={a.label}
          meta={accountMeta(a)}
          selected={single && own === a.id}
          onClick={() => onPick(a.id)}
        />
      ))}
      {accounts.length === 0 ? (
        <Row title="Set up an account" meta="You have none yet. Name it, and say what currency it is in." onClick={onNew} />
      ) : (
        <Row title="New account" meta="Name it, and say what currency it is in." onClick={onNew} />
      )}
      {accounts.length > 0 && (
        <Row
          title="No account"
          meta="Keep it out of any account. Its figures stay out of every total."
          selected={single && own === null}
          onClick={() => onPick(null)}
        />
      )}
    </div>
  );
}

export interface WhichAccountDialogProps {
  /** Null while closed. */
  paths: readonly string[] | null;
  accounts: readonly AccountRow[];
  readings: ReadonlyMap<string, DocumentRow>;
  onPick: (accountId: string | null) => void;
  /** Called with the first path, for the number suggestion. */
  onNew: (firstPath: string | null) => void;
  onClose: () => void;
}

export function WhichAccountDialog({ paths, accounts, readings, onPick, onNew, onClose }: WhichAccountDialogProps) {
  const n = paths?.length ?? 0;
  return (
    <Dialog
      open={paths !== null}
      title={n > 1 ? `Which account do these ${n} belong to?` : "Which account does this belong to?"}
      onClose={onClose}
      actions={<Button onClick={onClose}>Cancel</Button>}
    >
      {paths !== null && (
        <AccountChooser
          accounts={accounts}
          paths={paths}
          readings={readings}
          onPick={onPick}
          onNew={() => onNew(paths[0] ?? null)}
        />
      )}
    </Dialog>
  );
}

export interface WhereToDialogProps {
  open: boolean;
  folders: readonly DocTypeInfo[];
  /** The folder open on the documents screen, or null. */
  here: DocTypeKey | null;
  onPick: (docType: DocTypeKey) => void;
  onClose: () => void;
}

export function WhereToDialog({ open, folders, here, onPick, onClose }: WhereToDialogProps) {
  const current = folders.find((f) => f.doc_type === here);
  return (
    <Dialog
      open={open}
      title="Where should these go?"
      onClose={onClose}
      actions={<Button onClick={onClose}>Cancel</Button>}
    >
      {open && (
      <div className="rows">
        {current && (
          <Row title={`Current folder · ${current.label}`} meta={current.blurb} onClick={() => onPick(current.doc_type)} />
        )}
        {folders
          .filter((f) => f !== current)
          .map((f) => (
            <Row key={f.doc_type} title={f.label} meta={f.blurb} onClick={() => onPick(f.doc_type)} />
          ))}
      </div>
      )}
    </Dialog>
  );
}
