// The export dialog: the person ticks which of the four CSV files to write,
// sees how many rows each holds, picks a folder, and gets the list of files
// written. The ticks belong to the Settings screen (they outlive a closing of
// the dialog); the counts are read afresh each time it opens and whenever the
// figures behind them change. A failed export's sentence is cleared when the
// person tries again, and so never stands above the files a later try wrote.
import { useContext, useEffect, useRef, useState } from "react";
import { api } from "../commands";
import { chooseToOpen } from "../dialogs";
import { ErrorContext, type ReportError } from "../errors";
import { useChangeCount } from "../events";
import { localDay, plural } from "../formats";
import { Button, Checkbox, Dialog } from "../primitives";
import type { Choices, ExportCounts, ExportedFile } from "../types";

export const EXPORT_CHOICES: readonly { key: keyof Choices; label: string; description: string }[] = [
  {
    key: "transactions",
    label: "Transactions",
    description: "Every transaction read from your statements — date, description, amount, balance and account.",
  },
  {
    key: "statements",
    label: "Statements",
    description: "One row each: date, account, closing balance, totals, and whether the figures were proved.",
  },
  { key: "activity", label: "Activity log", description: "Everything that has happened in Quillomere." },
  { key: "disclosures", label: "Disclosure log", description: "What a connected AI asked for, and what it got." },
];

export const INITIAL_CHOICES: Choices = { transactions: true, statements: true, activity: false, disclosures: false };

export interface ExportDialogProps {
  open: boolean;
  onClose: () => void;
  onError: ReportError;
  /** The ticks, kept by the owner so they outlive the dialog. */
  choices: Choices;
  onChoices: (choices: Choices) => void;
}

export function ExportDialog({ open, onClose, onError, choices, onChoices }: ExportDialogProps) {
  const [counts, setCounts] = useState<ExportCounts | null>(null);
  const [writing, setWriting] = useState(false);
  const [written, setWritten] = useState<ExportedFile[] | null>(null);
  const changes = useChangeCount(["documents", "sharing"]);
  const { mark, clear } = useContext(ErrorContext);
  // The number of the error the last export raised, if any.
  const raised = useRef<number | null>(null);

  useEffect(() => {
    if (!open) return;
    setWritten(null);
    let current = true;
    api.export_counts().then(
      (c) => {
        if (current) setCounts(c);
      },
      (e) => {
        if (current) onError(e);
      },
    );
    return () => {
      current = false;
    };
  }, [open, changes, onError]);

  const anyTicked = EXPORT_CHOICES.some((c) => choices[c.key]);

  const chooseFolder = async () => {
    let folder: string | string[] | null;
    try {
      folder = await chooseToOpen({
        title: "Choose where to put your export",
        directory: true,
        multiple: false,
        defaultPath: `Quillomere-export-${localDay()}`,
      });
    } catch (e) {
      onError(e);
      return;
    }
    if (typeof folder !== "string") return;
    if (raised.current !== null) clear(raised.current);
    raised.current = null;
    setWriting(true);
    try {
      setWritten(await api.export_data(folder, { ...choices }));
    } catch (e) {
      const before = mark();
      onError(e);
      if (mark() > before) raised.current = mark();
    } finally {
      setWriting(false);
    }
  };

  return (
    <Dialog
      open={open}
      title="Export your data"
      onClose={onClose}
      actions={
        written !== null ? (
          <Button variant="primary" onClick={onClose}>
            Done
          </Button>
        ) : (
          <>
            <Button variant="secondary" onClick={onClose}>
              Cancel
            </Button>
            <Button variant="primary" disabled={!anyTicked || writing} onClick={() => void chooseFolder()}>
              {writing ? "Writing…" : "Choose a folder"}
            </Button>
          </>
        )
      }
    >
      {written !== null ? (
        <>
          <p>{written.length === 1 ? "One file" : `${written.length} files`} written.</p>
          <ul className="export__written">
            {written.map((file) => (
              <li key={file.name}>
                <span data-selectable>{file.name}</span>
                {file.rows > 0 && <span className="field__hint"> — {plural(file.rows, "row")}</span>}
              </li>
            ))}
          </ul>
        </>
      ) : (
        <>
          <p>Saved as CSV files in a folder you choose. Your documents stay where they are.</p>
          <div className="export export__choices">
            {EXPORT_CHOICES.map((choice) => (
              <label key={choice.key} className="export__choice">
                <Checkbox
                  label={choice.label}
                  checked={choices[choice.key]}
                  onChange={(on) => onChoices({ ...choices, [choice.key]: on })}
                />
                <span className="export__choice-text">
                  <span className="export__choice-head">
                    {choice.label}
                    {counts !== null && <span className="field__hint"> {plural(counts[choice.key], "row")}</span>}
                  </span>
                  <span className="field__hint">{choice.description}</span>
                </span>
              </label>
            ))}
          </div>
          <p className="dialog__aside">
            The stand-in names a connected AI sees are not exported, and neither is the raw text read off each page — it
            holds your account number and your address, and the PDFs themselves are already in your library folder.
          </p>
        </>
      )}
    </Dialog>
  );
}
