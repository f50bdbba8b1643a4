// Records of the ledger: its rows, accounts, attachments linked to
// transactions, categories and category rules.
import type { Direction, Review } from "./common";

/** One live transaction of a live bank statement, verified or not. */
export interface LedgerRow {
  /** The transaction's id. */
  id: string;
  document_id: string;
  /** The statement's library-relative path. */
  relative: string;
  doc_date: string | null;
  verified: boolean;
  review: Review | null;
  /** The statement's rows were checked day by day against a balance printed once per day. */
  checked_day_by_day: boolean;
  account_id: string | null;
  account_label: string | null;
  currency: string | null;
  occurred_on: string | null;
  description: string | null;
  /** The shared-as name that covers this description. */
  shared_as: string | null;
  /** That name's nickname. */
  nickname: string | null;
  /** Cents, never below zero. */
  amount: number;
  direction: Direction;
  /** Cents. */
  balance_after: number;
  position: number;
  category_id: string | null;
  category_name: string | null;
  /** The phrase of the category rule that filed a row not set by hand. */
  rule: string | null;
  /** The phrase of the contact rule that named this description. */
  shared_rule: string | null;
  /** Library-relative paths of the live files linked to this transaction. */
  attachments: string[];
}

export interface AccountRow {
  id: string;
  label: string;
  bank: string | null;
  account_number: string | null;
  /** Three capital letters. */
  currency: string;
  /** Live documents filed under the account. */
  documents: number;
}

export interface LinkedTransaction {
  id: string;
  /** The statement's library-relative path. */
  statement: string;
  occurred_on: string | null;
  description: string | null;
  /** Cents, never below zero. */
  amount: number;
  direction: Direction;
  currency: string | null;
  account_label: string | null;
}

export interface CurrencyTotal {
  currency: string | null;
  /** Money out minus money in. */
  cents: number;
}

export interface LinkedTransactions {
  transactions: LinkedTransaction[];
  totals: CurrencyTotal[];
}

export interface CategoryRow {
  id: string;
  name: string;
  /** The name may be sent to a connected AI. */
  shared: boolean;
  /** One of the starter categories. */
  shipped: boolean;
  transactions: number;
}

export interface RuleRow {
  id: string;
  phrase: string;
  category_id: string;
  category_name: string;
  /** Transactions this rule files, not set by hand. */
  filed: number;
  /** Ids of transactions this rule would file but set by hand otherwise. */
  exceptions: string[];
}

export interface RulePreview {
  matches: number;
  chosen: number;
  longer: number;
  /** The rule that already has this keyword. */
  taken_id: string | null;
  taken_by: string | null;
}

export interface RuleMatch {
  transaction_id: string;
  rule_id: string;
  phrase: string;
  category_id: string;
  category_name: string;
}
