// "What kind of document is this?": moves files into another folder (a folder
// is what a document is, not where it lies on disk), and, for files that
// already are bank statements, goes on to ask which account they belong to.
import { useState } from "react";
import { AccountChooser } from "../accounts/AccountDialogs";
import { Button, Dialog, Row } from "../primitives";
import type { AccountRow, DocTypeInfo, DocTypeKey } from "../types";
import { kindOf, type Readings } from "./listing";

export interface KindDialogProps {
  /** Null while closed. */
  paths: readonly string[] | null;
  folders: readonly DocTypeInfo[];
  readings: Readings;
  accounts: readonly AccountRow[];
  onMoveTo: (paths: string[], docType: DocTypeKey) => void;
  onFile: (paths: string[], accountId: string | null) => void;
  /** The account form is wanted; the paths go into the account it makes. */
  onNewAccount: (paths: string[]) => void;
  /** Closes the dialog; `done` empties the selection too. */
  onClose: (done: boolean) => void;
}

export function KindDialog({ paths, folders, readings, accounts, onMoveTo, onFile, onNewAccount, onClose }: KindDialogProps) {
  const [step, setStep] = useState<"kind" | "account">("kind");
  const close = (done: boolean) => {
    setStep("kind");
    onClose(done);
  };
  const list = paths ?? [];
  const n = list.length;
  const title =
    step === "account" ? "Which account?" : n === 1 ? "What kind of document is this?" : `What kind are these ${n} documents?`;
  const choose = (folder: DocTypeInfo) => {
    const alreadyStatements =
      folder.doc_type === "bank_statement" && list.every((p) => kindOf({ path: p }, readings) === "bank_statement");
    onMoveTo([...list], folder.doc_type);
    if (alreadyStatements) setStep("account");
    else close(true);
  };
  return (
    <Dialog
      open={paths !== null}
      title={title}
      onClose={() => close(false)}
      onBack={step === "account" ? () => setStep("kind") : undefined}
      actions={<Button onClick={() => close(false)}>{step === "account" ? "Done" : "Cancel"}</Button>}
    >
      {paths === null ? null : step === "kind" ? (
        <>
          <p className="dialog__aside dialog__aside--lead">
            Nothing moves on disk. A folder is what a document <em>is</em>.
          </p>
          <div className="rows">
            {folders.map((f) => (
              <Row
                key={f.doc_type}
                title={f.label}
                meta={f.blurb}
                selected={n === 1 && kindOf({ path: list[0] }, readings) === f.doc_type}
                onClick={() => choose(f)}
              />
            ))}
          </div>
        </>
      ) : (
        <>
          <p className="dialog__aside dialog__aside--lead">
            An account is what gives a statement's figures a currency. Without one they are bare numbers and stay out of
            every total.
          </p>
          <AccountChooser
            accounts={accounts}
            paths={list}
            readings={readings}
            onPick={(accountId) => {
              onFile([...list], accountId);
              close(true);
            }}
            onNew={() => {
              onNewAccount([...list]);
              close(false);
            }}
          />
        </>
      )}
    </Dialog>
  );
}
