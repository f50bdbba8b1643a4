// Ledger rows for tests: every field present, as `ledger_list` answers them.
import type { LedgerRow } from "../types";

export function ledgerRow(over: Partial<LedgerRow> & { id: string }): LedgerRow {
  return {
    document_id: "d1",
    relative: "march.pdf",
    doc_date: "2026-03-31",
    verified: true,
    review: null,
    account_id: "a1",
    account_label: "Everyday",
    currency: "MYR",
    occurred_on: "2026-03-05",
    description: "CORNER GROCER",
    shared_as: null,
    nickname: null,
    amount: 1000,
    direction: "out",
    balance_after: 50000,
    position: 1,
    category_id: null,
    category_name: null,
    rule: null,
    shared_rule: null,
    attachments: [],
    ...over,
  };
}
