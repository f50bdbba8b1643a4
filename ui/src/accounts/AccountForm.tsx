// The form that sets up or edits an account: its name, bank, number and
// currency. A new account opened from a statement takes the number printed on
// it, when one was read from a statement whose figures were kept, and says
// which statement it came from.
import { useEffect, useState } from "react";
import { api } from "../commands";
import { baseName } from "../formats";
import { Button, Dialog, Field } from "../primitives";
import { errorText } from "../sentences";
import type { AccountRow } from "../types";

export interface AccountFormProps {
  open: boolean;
  /** The account edited; null for a new one. */
  editing: AccountRow | null;
  /** A statement whose printed number a new account takes (see suggestionSource). */
  suggestFrom: string | null;
  currencies: readonly string[];
  onClose: () => void;
  onSaved: (account: AccountRow) => void;
  onError: (sentence: string) => void;
}

interface Fields {
  name: string;
  bank: string;
  number: string;
  currency: string;
}

const EMPTY: Fields = { name: "", bank: "", number: "", currency: "" };

const fieldsOf = (account: AccountRow | null): Fields =>
  account
    ? { name: account.label, bank: account.bank ?? "", number: account.account_number ?? "", currency: account.currency }
    : EMPTY;

/** Capital letters A to Z only, at most three. */
export const currencyInput = (typed: string): string =>
  typed
    .toUpperCase()
    .replace(/[^A-Z]/g, "")
    .slice(0, 3);

export function AccountForm({ open, editing, suggestFrom, currencies, onClose, onSaved, onError }: AccountFormProps) {
  const [fields, setFields] = useState<Fields>(() => fieldsOf(editing));
  const [saving, setSaving] = useState(false);
  // The statement the number field was filled from, while it holds that number.
  const [suggested, setSuggested] = useState<{ from: string; number: string } | null>(null);
  const [filledFor, setFilledFor] = useState<{ open: boolean; editing: AccountRow | null }>({ open, editing });
  if (filledFor.open !== open || filledFor.editing !== editing) {
    setFilledFor({ open, editing });
    if (open) {
      setFields(fieldsOf(editing));
      setSuggested(null);
    }
  }

  useEffect(() => {
    if (!open || editing !== null || suggestFrom === null) return;
    let current = true;
    api.documents_account_suggestion(suggestFrom).then(
      (reply) => {
        const number = reply?.account_number;
        if (!current || !number) return;
        setFields((f) => ({ ...f, number }));
        setSuggested({ from: suggestFrom, number });
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [open, editing, suggestFrom]);

  const ready = fields.name.trim() !== "" && fields.currency.trim().length === 3 && !saving;
  const save = async () => {
    setSaving(true);
    const bank = fields.bank === "" ? null : fields.bank;
    const number = fields.number === "" ? null : fields.number;
    try {
      const saved = editing
        ? await api.accounts_update(editing.id, fields.name, bank, number, fields.currency)
        : await api.accounts_create(fields.name, bank, number, fields.currency);
      onSaved(saved);
      onClose();
    } catch (error) {
      onError(errorText(error));
    } finally {
      setSaving(false);
    }
  };
  const set = (key: keyof Fields) => (e: { target: { value: string } }) =>
    setFields((f) => ({ ...f, [key]: key === "currency" ? currencyInput(e.target.value) : e.target.value }));

  return (
    <Dialog
      open={open}
      title={editing ? "Edit this account" : "Set up an account"}
      onClose={onClose}
      actions={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={!ready} onClick={() => void save()}>
            {saving ? "Saving…" : editing ? "Save" : "Add account"}
          </Button>
        </>
      }
    >
      <p className="dialog__aside dialog__aside--lead">
        These details stay on this computer. Only the name and currency are ever shared with a connected AI, so it can
        tell your accounts apart.
      </p>
      <div className="form">
        <Field
          label="Name"
          hint="What you call it. Savings, Joint, Business. A connected AI sees this name, so avoid a person's name."
          value={fields.name}
          onChange={set("name")}
          required
        />
        <Field label="Bank" hint="Optional." value={fields.bank} onChange={set("bank")} />
        <Field
          label="Account number"
          hint={
            suggested !== null && suggested.number === fields.number ? (
              <span className="account-form__source" title={suggested.from}>
                Read off {baseName(suggested.from)}. Correct it if it is wrong.
              </span>
            ) : (
              "Read off your statement where we could. Correct it if it is wrong."
            )
          }
          value={fields.number}
          onChange={set("number")}
        />
        <Field
          label="Currency"
          hint="Every amount on this account is read as this. Nothing is added across two currencies."
          placeholder="MYR"
          maxLength={3}
          list="currency-codes"
          value={fields.currency}
          onChange={set("currency")}
        />
        <datalist id="currency-codes">
          {currencies.map((code) => (
            <option key={code} value={code} />
          ))}
        </datalist>
      </div>
    </Dialog>
  );
}
