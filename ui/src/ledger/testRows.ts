// Ledger rows for tests: every field present, as `ledger_list` answers them,
// with the ledger tests' own account, currency and first row as defaults.
import { ledgerRow as anyLedgerRow } from "../testing/records";
import type { LedgerRow } from "../types";

export function ledgerRow(over: Partial<LedgerRow> & { id: string }): LedgerRow {
  return anyLedgerRow({
    doc_date: "2026-03-31",
    account_id: "a1",
    account_label: "Everyday",
    currency: "MYR",
    occurred_on: "2026-03-05",
    description: "CORNER GROCER",
    amount: 1000,
    balance_after: 50000,
    position: 1,
    ...over,
  });
}
