// Records of documents: search, types, the list and one document's detail,
// the reading queue, reminders and the money context of verified statements.
import type { Direction, DocTypeKey, Review } from "./common";

export interface TransactionHit {
  /** The statement's library-relative path. */
  relative: string;
  document_id: string;
  doc_date: string | null;
  verified: boolean;
  account_label: string | null;
  currency: string | null;
  occurred_on: string | null;
  description: string | null;
  /** Cents, never below zero. */
  amount: number;
  direction: Direction;
}

export interface DocumentHit {
  relative: string;
  /** The document's type key, or "unsorted" when it has none. */
  kind: DocTypeKey | "unsorted";
  doc_date: string | null;
}

export interface NoteHit {
  relative: string;
  /** The first matching line; null when the note's name matched. */
  line: string | null;
}

export interface SearchPage<T> {
  /** At most 60. */
  items: T[];
  /** All matches. */
  total: number;
}

export interface SearchResults {
  ran: boolean;
  transactions: SearchPage<TransactionHit>;
  documents: SearchPage<DocumentHit>;
  notes: SearchPage<NoteHit>;
}

export interface DocTypeInfo {
  doc_type: DocTypeKey;
  label: string;
  blurb: string;
  /** Read into rows: only bank statements. */
  readable: boolean;
}

export interface Twin {
  path: string;
  /** Both statements are verified. */
  proven: boolean;
}

/**
 * What became of reading a document's file when no figures came of it: a scan
 * with no text layer, a PDF locked with a password, a file that could not be
 * read as a PDF, a PDF in which nothing was recognised as a table of
 * transactions, a statement whose layout the reader could not read, one
 * whose figures were read and did not add up, a statement recorded by
 * earlier versions as read but not checked against its balances, or a file
 * nothing has been read from yet.
 */
export type ReadingOutcome =
  | "scan"
  | "locked"
  | "unreadable"
  | "no_table"
  | "not_understood"
  | "figures_disagree"
  | "undecided"
  | "not_read";

/** What the documents list and the document page both read of a document's record. */
export interface DocumentRecord {
  id: string;
  path: string;
  doc_type: DocTypeKey | null;
  /** Year-month-day. */
  doc_date: string | null;
  /** As printed. */
  account_number: string | null;
  account_id: string | null;
  account_label: string | null;
  currency: string | null;
  /** Money text as printed. */
  closing_balance: string | null;
  verified: boolean;
  review: Review | null;
  /**
   * The rows were checked day by day against a balance printed once per day,
   * not against one pair of balances. The list says it only of a statement
   * sent to review.
   */
  checked_day_by_day: boolean;
  /** What became of reading the file when no figures came of it; null when figures were read. */
  reading: ReadingOutcome | null;
}

/** One live document of `documents_list`. */
export interface DocumentRow extends DocumentRecord {
  /** Live rows. */
  transactions: number;
  file_deleted_at: string | null;
  duplicate_of: Twin | null;
  same_date_as: string | null;
  /** Links from this document, as an attachment, to live transactions. */
  links: number;
}

/** One live row of a statement, in position order. */
export interface Movement {
  position: number;
  /** Cents, never below zero. */
  amount: number;
  direction: Direction;
  /** Cents. */
  balance_after: number;
  occurred_on: string | null;
  description: string | null;
  shared_as: string | null;
}

export interface DocumentDetail extends DocumentRecord {
  account_mismatch: boolean;
  /** Set only while `review` is "unchecked". */
  adds_up: boolean | null;
  total_debits: string | null;
  total_credits: string | null;
  opening_balance: string | null;
  previous_closing: string | null;
  follows_previous: boolean | null;
  /** The stored checks as JSON text. */
  checks: string;
  text: string | null;
  movements: Movement[];
}

export interface AccountSuggestion {
  /** The number printed on the document. */
  account_number: string | null;
}

/** The answer of filing one read file. */
export interface FiledDocument {
  id: string;
  path: string;
  doc_type: DocTypeKey;
  verified: boolean;
  is_scan: boolean;
  is_locked: boolean;
  transactions: number;
  problems: string[];
}

export interface QueueStatus {
  /** Paths waiting. */
  remaining: number;
  running: boolean;
}

/** The payload of `documents://progress`, after each queued path. */
export interface QueueProgress {
  path: string;
  /** Paths still waiting. */
  remaining: number;
  /** Null when reading failed. */
  filed: FiledDocument | null;
  error: string | null;
  /** The documents list's rows the filing may have changed (the document's own and those of its date); absent when they could not be read. */
  rows?: DocumentRow[];
}

export interface Reminder {
  id: string;
  document_id: string | null;
  title: string;
  /** The text sent at creation. */
  due_at: string;
  done_at: string | null;
  fired_at: string | null;
}

/** One transaction of a verified statement filed under an account. */
export interface MoneyRow {
  document_id: string;
  account_id: string;
  account_label: string;
  /** Three-letter code. */
  currency: string;
  doc_date: string | null;
  occurred_on: string | null;
  /** Never below zero. */
  amount_cents: number;
  direction: Direction;
  balance_after_cents: number;
  position: number;
  description: string | null;
  confirmed: boolean;
  /** The category's name when it is live and shared. */
  category: string | null;
}

export interface MoneyContext {
  transactions: MoneyRow[];
  accounts: number;
  /** Live bank statements left out: not verified or without an account. */
  excluded_documents: number;
}
