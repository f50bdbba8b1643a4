// Records as the core answers them, for tests: a document row, a money row
// and a ledger row with any fields changed, and the four document types in
// the core's order and words.
import type { DocTypeInfo, DocumentRow, LedgerRow, MoneyRow } from "../types";

export function documentRow(over: Partial<DocumentRow> = {}): DocumentRow {
  return {
    id: over.path ?? "d",
    path: "a.pdf",
    doc_type: "bank_statement",
    doc_date: "2026-03-31",
    account_number: null,
    account_id: null,
    account_label: null,
    currency: null,
    closing_balance: null,
    verified: true,
    review: null,
    transactions: 0,
    file_deleted_at: null,
    duplicate_of: null,
    same_date_as: null,
    links: 0,
    checked_day_by_day: false,
    reading: null,
    ...over,
  };
}

export const DOCUMENT_TYPES: DocTypeInfo[] = [
  { doc_type: "bank_statement", label: "Bank statements", blurb: "Monthly statements from your bank.", readable: true },
  {
    doc_type: "attachment",
    label: "Attachments",
    blurb: "Receipts, bills and confirmations for your transactions.",
    readable: false,
  },
  { doc_type: "note", label: "Notes", blurb: "Written by you, here.", readable: false },
  { doc_type: "unknown", label: "Unsorted", blurb: "Not sorted yet.", readable: false },
];

export function moneyRow(over: Partial<MoneyRow> = {}): MoneyRow {
  return {
    document_id: "d",
    account_id: "a1",
    account_label: "Everyday",
    currency: "EUR",
    doc_date: "2026-03-31",
    occurred_on: null,
    amount_cents: 100,
    direction: "out",
    balance_after_cents: 0,
    position: 0,
    description: null,
    confirmed: false,
    category: null,
    ...over,
  };
}

export function ledgerRow(over: Partial<LedgerRow> = {}): LedgerRow {
  return {
    id: "t0",
    document_id: "d1",
    relative: "march.pdf",
    doc_date: "2024-03-31",
    verified: true,
    review: null,
    checked_day_by_day: false,
    account_id: null,
    account_label: "Current",
    currency: "EUR",
    occurred_on: "2024-03-02",
    description: "Coffee",
    shared_as: null,
    nickname: null,
    amount: 450,
    direction: "out",
    balance_after: 99550,
    position: 0,
    category_id: null,
    category_name: null,
    rule: null,
    shared_rule: null,
    attachments: [],
    ...over,
  };
}
