// The dialog that corrects or removes one row of a statement waiting for
// confirmation. Its fields are filled when a row is chosen and only then: a
// re-read of the page while it is open leaves what the person typed alone.
import { useState } from "react";
import { api } from "../commands";
import { errorText } from "../sentences";
import { Button, Dialog, Field } from "../primitives";
import type { Direction, Movement } from "../types";
import { amountFieldText, parseAmountText } from "./amounts";

export interface CorrectRowDialogProps {
  relative: string;
  /** The row being corrected; null closes the dialog. */
  row: Movement | null;
  /** Grows by one each time a row is chosen, so choosing the same row again refills the fields. */
  choice: number;
  onClose: () => void;
  onError: (sentence: string) => void;
}

interface Fields {
  date: string;
  description: string;
  amount: string;
  direction: Direction;
}

const fieldsOf = (row: Movement): Fields => ({
  date: row.occurred_on ?? "",
  description: row.description ?? "",
  amount: amountFieldText(row.amount),
  direction: row.direction,
});

export function CorrectRowDialog({ relative, row, choice, onClose, onError }: CorrectRowDialogProps) {
  const [filledFor, setFilledFor] = useState<number | null>(null);
  const [fields, setFields] = useState<Fields>({ date: "", description: "", amount: "", direction: "out" });
  const [busy, setBusy] = useState(false);
  if (row !== null && filledFor !== choice) {
    setFilledFor(choice);
    setFields(fieldsOf(row));
  }

  const cents = parseAmountText(fields.amount);
  const set = (change: Partial<Fields>) => setFields((f) => ({ ...f, ...change }));
  const run = async (command: () => Promise<unknown>) => {
    setBusy(true);
    try {
      await command();
      onClose();
    } catch (error) {
      onError(errorText(error));
    } finally {
      setBusy(false);
    }
  };
  const save = () => {
    if (row === null || cents === null) return;
    void run(() =>
      api.documents_edit_row(relative, row.position, {
        occurredOn: fields.date === "" ? null : fields.date,
        description: fields.description === "" ? null : fields.description,
        amount: cents,
        direction: fields.direction,
      }),
    );
  };
  const remove = () => {
    if (row !== null) void run(() => api.documents_remove_row(relative, row.position));
  };

  return (
    <Dialog
      open={row !== null}
      title="Correct this row"
      onClose={onClose}
      actions={
        <>
          <Button variant="danger" disabled={busy} onClick={remove}>
            Remove row
          </Button>
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={busy || cents === null} onClick={save}>
            Save
          </Button>
        </>
      }
    >
      <div className="form">
        <Field label="Date" type="date" value={fields.date} onChange={(e) => set({ date: e.target.value })} />
        <Field label="Description" value={fields.description} onChange={(e) => set({ description: e.target.value })} />
        <Field label="Amount" inputMode="decimal" value={fields.amount} onChange={(e) => set({ amount: e.target.value })} />
        <div className="correct__direction" role="group" aria-label="Direction">
          {(["out", "in"] as const).map((direction) => (
            <Button
              key={direction}
              variant={fields.direction === direction ? "primary" : "ghost"}
              aria-pressed={fields.direction === direction}
              onClick={() => set({ direction })}
            >
              {direction === "out" ? "Money out" : "Money in"}
            </Button>
          ))}
        </div>
      </div>
    </Dialog>
  );
}
