// The SQL of the nine migrations, in order. A migration, once released, never
// changes: a database made by it must end with the same schema as a new one.
#include "db/migrations.h"

namespace quill {

// Supplies the database schema as numbered SQL scripts; nothing here runs them. They build on one
// another, so they only work in ascending order: script 6 drops the aliases table made by script
// 1, script 7 copies the contact_lines rows of script 6 into a rebuilt table, and script 9 reads
// the transactions of script 1. Several scripts also change rows already stored, such as bills and
// receipts becoming attachments in script 8, so their effect depends on the data present when they
// run. Callers share one read-only array that is built on the first call.
const std::array<Migration, 9>& migrations() {
  // The language builds a local static once, even when threads race to the first call. The count 9
  // stands in both array types, so a tenth script needs both changed, and the declaration too. In
  // script 9 a row with no date, amount 1250, direction out, balance 8750 and description " Tea "
  // becomes the line NULL,1250,'out',8750,'Tea'; quote() turns a null into the word NULL, which
  // keeps one missing value from making the whole line null. A document without rows gets an empty
  // text through COALESCE, distinct from the null that means unknown.
  static const std::array<Migration, 9> kMigrations = {{
      {1, "the schema", R"sql(
CREATE TABLE settings (
  key   TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE dashboards (
  id         TEXT PRIMARY KEY,
  name       TEXT NOT NULL,
  template   TEXT,
  position   INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  deleted_at TEXT
);
CREATE TABLE widgets (
  id           TEXT PRIMARY KEY,
  dashboard_id TEXT NOT NULL REFERENCES dashboards(id),
  kind         TEXT NOT NULL,
  grid_x       INTEGER NOT NULL,
  grid_y       INTEGER NOT NULL,
  grid_w       INTEGER NOT NULL,
  grid_h       INTEGER NOT NULL,
  settings     TEXT NOT NULL DEFAULT '{}',
  created_at   TEXT NOT NULL,
  updated_at   TEXT NOT NULL,
  deleted_at   TEXT
);
CREATE INDEX widgets_by_dashboard ON widgets (dashboard_id, deleted_at);
CREATE TABLE accounts (
  id             TEXT PRIMARY KEY,
  label          TEXT NOT NULL,
  bank           TEXT,
  account_number TEXT,
  currency       TEXT NOT NULL,
  created_at     TEXT NOT NULL,
  updated_at     TEXT NOT NULL,
  deleted_at     TEXT
);
CREATE TABLE documents (
  id              TEXT PRIMARY KEY,
  path            TEXT NOT NULL UNIQUE,
  doc_type        TEXT,
  doc_date        TEXT,
  provider        TEXT,
  amount          TEXT,
  due_date        TEXT,
  account_number  TEXT,
  closing_balance TEXT,
  total_debits    TEXT,
  total_credits   TEXT,
  account_id      TEXT REFERENCES accounts(id),
  extra_fields    TEXT NOT NULL DEFAULT '{}',
  checks          TEXT NOT NULL DEFAULT '{}',
  verified        INTEGER NOT NULL DEFAULT 0,
  created_at      TEXT NOT NULL,
  updated_at      TEXT NOT NULL,
  deleted_at      TEXT
);
CREATE INDEX documents_by_type ON documents (doc_type, deleted_at);
CREATE INDEX documents_by_date ON documents (doc_date);
CREATE INDEX documents_by_due ON documents (due_date);
CREATE INDEX documents_unverified ON documents (verified, deleted_at);
CREATE INDEX documents_by_account ON documents (account_number, doc_date);
CREATE INDEX documents_by_account_id ON documents (account_id, doc_date);
CREATE TABLE document_text (
  document_id TEXT PRIMARY KEY REFERENCES documents(id) ON DELETE CASCADE,
  text        TEXT NOT NULL,
  created_at  TEXT NOT NULL,
  updated_at  TEXT NOT NULL
);
CREATE TABLE transactions (
  id            TEXT PRIMARY KEY,
  document_id   TEXT NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  position      INTEGER NOT NULL,
  amount        INTEGER NOT NULL CHECK (amount >= 0),
  direction     TEXT NOT NULL CHECK (direction IN ('out', 'in')),
  balance_after INTEGER NOT NULL,
  occurred_on   TEXT,
  description   TEXT,
  created_at    TEXT NOT NULL,
  updated_at    TEXT NOT NULL,
  deleted_at    TEXT,
  UNIQUE (document_id, position)
);
CREATE INDEX transactions_by_date ON transactions (occurred_on);
CREATE TABLE reminders (
  id          TEXT PRIMARY KEY,
  document_id TEXT REFERENCES documents(id),
  title       TEXT NOT NULL,
  due_at      TEXT NOT NULL,
  fired_at    TEXT,
  done_at     TEXT,
  created_at  TEXT NOT NULL,
  updated_at  TEXT NOT NULL,
  deleted_at  TEXT
);
CREATE INDEX reminders_pending ON reminders (due_at, fired_at, deleted_at);
CREATE TABLE action_log (
  id     TEXT PRIMARY KEY,
  at     TEXT NOT NULL,
  action TEXT NOT NULL,
  actor  TEXT NOT NULL DEFAULT 'user' CHECK (actor IN ('user', 'ai')),
  target TEXT,
  detail TEXT
);
CREATE INDEX action_log_by_time ON action_log (at DESC);
CREATE TABLE ai_clients (
  id           TEXT PRIMARY KEY,
  name         TEXT NOT NULL UNIQUE,
  connected_at TEXT NOT NULL,
  created_at   TEXT NOT NULL,
  updated_at   TEXT NOT NULL,
  deleted_at   TEXT
);
CREATE TABLE ai_programs (
  id            TEXT PRIMARY KEY,
  client_id     TEXT NOT NULL REFERENCES ai_clients(id),
  name          TEXT NOT NULL,
  first_seen_at TEXT NOT NULL,
  last_seen_at  TEXT NOT NULL,
  created_at    TEXT NOT NULL,
  updated_at    TEXT NOT NULL,
  UNIQUE (client_id, name)
);
CREATE TABLE grants (
  id           TEXT PRIMARY KEY,
  client_id    TEXT NOT NULL UNIQUE REFERENCES ai_clients(id),
  tier         TEXT NOT NULL DEFAULT 'nothing' CHECK (tier IN ('nothing', 'summaries', 'amounts', 'alias', 'real')),
  accounts     TEXT NOT NULL DEFAULT 'all' CHECK (accounts IN ('all', 'picked')),
  window_count INTEGER,
  window_unit  TEXT CHECK (window_unit IN ('day', 'week', 'month')),
  duration     TEXT NOT NULL DEFAULT 'days_7' CHECK (duration IN ('ask', 'session', 'days_7', 'until_off')),
  expires_at   TEXT,
  session_id   TEXT,
  created_at   TEXT NOT NULL,
  updated_at   TEXT NOT NULL
);
CREATE TABLE grant_accounts (
  grant_id   TEXT NOT NULL REFERENCES grants(id),
  account_id TEXT NOT NULL REFERENCES accounts(id),
  PRIMARY KEY (grant_id, account_id)
);
CREATE TABLE disclosures (
  id         TEXT PRIMARY KEY,
  client_id  TEXT NOT NULL REFERENCES ai_clients(id),
  program_id TEXT REFERENCES ai_programs(id),
  at         TEXT NOT NULL,
  outcome    TEXT NOT NULL CHECK (outcome IN ('shared', 'refused', 'allowed_once')),
  tier       TEXT NOT NULL,
  summary    TEXT NOT NULL,
  scope      TEXT
);
CREATE INDEX disclosures_by_client ON disclosures (client_id, at DESC);
-- Mapped printed descriptions to neutral names; dropped by migration 6.
CREATE TABLE aliases (
  id            TEXT PRIMARY KEY,
  description   TEXT NOT NULL UNIQUE,
  ordinal       INTEGER NOT NULL UNIQUE,
  alias         TEXT NOT NULL UNIQUE,
  first_seen_at TEXT NOT NULL,
  created_at    TEXT NOT NULL
);
)sql"},
      {2, "statements a person confirms", R"sql(
ALTER TABLE documents ADD COLUMN review TEXT CHECK (review IN ('unchecked', 'confirmed', 'discarded'));
)sql"},
      {3, "documents whose file was deleted but whose figures were kept", R"sql(
ALTER TABLE documents ADD COLUMN file_deleted_at TEXT;
)sql"},
      {4, "categories", R"sql(
CREATE TABLE categories (
  id         TEXT PRIMARY KEY,
  name       TEXT NOT NULL,
  shared     INTEGER NOT NULL DEFAULT 0 CHECK (shared IN (0, 1)),
  shipped    INTEGER NOT NULL DEFAULT 0 CHECK (shipped IN (0, 1)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  deleted_at TEXT
);
CREATE UNIQUE INDEX categories_name ON categories (name COLLATE NOCASE) WHERE deleted_at IS NULL;
CREATE INDEX categories_listed ON categories (deleted_at, name);
ALTER TABLE transactions ADD COLUMN category_id TEXT REFERENCES categories(id);
CREATE INDEX transactions_by_category ON transactions (category_id, deleted_at);
ALTER TABLE grants ADD COLUMN share_categories INTEGER NOT NULL DEFAULT 0 CHECK (share_categories IN (0, 1));
INSERT INTO categories (id, name, shared, shipped, created_at, updated_at) VALUES
  ('shipped-groceries', 'Groceries', 1, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-dining', 'Dining', 1, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-transport', 'Transport', 1, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-bills', 'Bills and utilities', 1, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-home', 'Rent or mortgage', 1, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-loan', 'Loan payment', 1, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-phone', 'Phone and internet', 1, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-shopping', 'Shopping', 1, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-subscriptions', 'Subscriptions', 1, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-travel', 'Travel', 1, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-insurance', 'Insurance', 1, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-savings', 'Savings and investments', 1, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-fees', 'Bank fees', 1, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-cash', 'Cash', 1, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-salary', 'Salary', 1, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-other-income', 'Other income', 1, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-health', 'Health', 0, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-family', 'Family', 0, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-legal', 'Legal', 0, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  ('shipped-personal', 'Personal', 0, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), strftime('%Y-%m-%dT%H:%M:%SZ', 'now'));
)sql"},
      {5, "content hash", R"sql(
ALTER TABLE documents ADD COLUMN content_hash TEXT;
CREATE INDEX documents_by_hash ON documents (content_hash);
)sql"},
      {6, "names the person makes", R"sql(
DROP TABLE aliases;
DELETE FROM settings WHERE key = 'aliases.highest_ordinal';
CREATE TABLE contacts (
  id         TEXT PRIMARY KEY,
  number     INTEGER NOT NULL UNIQUE,
  name       TEXT NOT NULL UNIQUE,
  nickname   TEXT COLLATE NOCASE UNIQUE,
  created_at TEXT NOT NULL
);
CREATE TABLE contact_lines (
  key         TEXT PRIMARY KEY,
  description TEXT NOT NULL,
  contact     TEXT NOT NULL REFERENCES contacts(id),
  created_at  TEXT NOT NULL
);
CREATE INDEX contact_lines_by_contact ON contact_lines (contact);
)sql"},
      {7, "rules the person writes", R"sql(
CREATE TABLE rules (
  id          TEXT PRIMARY KEY,
  phrase      TEXT NOT NULL,
  key         TEXT NOT NULL,
  category_id TEXT REFERENCES categories(id),
  contact_id  TEXT REFERENCES contacts(id),
  created_at  TEXT NOT NULL,
  CHECK ((category_id IS NULL) <> (contact_id IS NULL))
);
CREATE UNIQUE INDEX rules_category_key ON rules (key) WHERE category_id IS NOT NULL;
CREATE UNIQUE INDEX rules_contact_key ON rules (key) WHERE contact_id IS NOT NULL;
ALTER TABLE transactions ADD COLUMN category_by_hand INTEGER NOT NULL DEFAULT 0 CHECK (category_by_hand IN (0, 1));
UPDATE transactions SET category_by_hand = 1 WHERE category_id IS NOT NULL;
-- Rebuilt rather than altered: the engine cannot drop NOT NULL from a column.
CREATE TABLE contact_lines_new (
  key         TEXT PRIMARY KEY,
  description TEXT NOT NULL,
  contact     TEXT REFERENCES contacts(id),
  by_rule     INTEGER NOT NULL DEFAULT 0 CHECK (by_rule IN (0, 1)),
  created_at  TEXT NOT NULL,
  CHECK (contact IS NOT NULL OR by_rule = 0)
);
INSERT INTO contact_lines_new (key, description, contact, created_at)
  SELECT key, description, contact, created_at FROM contact_lines;
DROP TABLE contact_lines;
ALTER TABLE contact_lines_new RENAME TO contact_lines;
CREATE INDEX contact_lines_by_contact ON contact_lines (contact);
)sql"},
      {8, "attachments", R"sql(
UPDATE documents SET doc_type = 'attachment' WHERE doc_type IN ('bill', 'receipt');
CREATE TABLE attachment_links (
  attachment_id  TEXT NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  transaction_id TEXT NOT NULL REFERENCES transactions(id) ON DELETE CASCADE,
  created_at     TEXT NOT NULL,
  PRIMARY KEY (attachment_id, transaction_id)
);
CREATE INDEX attachment_links_by_transaction ON attachment_links (transaction_id);
)sql"},
      {9, "twin rows", R"sql(
-- The rows of a statement as the twin scan compares them, one line each in
-- position order; null while unknown. Any change of the compared columns
-- makes it unknown again, so a stale text is never compared.
ALTER TABLE documents ADD COLUMN twin_rows TEXT;
UPDATE documents SET twin_rows = (
  SELECT COALESCE(group_concat(line, ''), '') FROM (
    SELECT quote(occurred_on) || ',' || amount || ',' || quote(direction) || ',' || balance_after || ',' ||
      quote(TRIM(description)) || char(10) AS line
    FROM transactions t WHERE t.document_id = documents.id AND t.deleted_at IS NULL ORDER BY t.position));
CREATE TRIGGER twin_rows_added AFTER INSERT ON transactions BEGIN
  UPDATE documents SET twin_rows = NULL WHERE id = NEW.document_id AND twin_rows IS NOT NULL;
END;
CREATE TRIGGER twin_rows_removed AFTER DELETE ON transactions BEGIN
  UPDATE documents SET twin_rows = NULL WHERE id = OLD.document_id AND twin_rows IS NOT NULL;
END;
CREATE TRIGGER twin_rows_changed
AFTER UPDATE OF document_id, position, amount, direction, balance_after, occurred_on, description, deleted_at
ON transactions BEGIN
  UPDATE documents SET twin_rows = NULL WHERE id IN (OLD.document_id, NEW.document_id) AND twin_rows IS NOT NULL;
END;
)sql"},
  }};
  // The array is static, so the reference stays valid for the rest of the program and callers may
  // keep it or pointers into it. Script 7 relies on its own order: it marks the categories already
  // set as chosen by hand, and it drops the old contact_lines before renaming the new table and
  // creating the index again, because dropping a table drops its indexes and frees their names.
  // Its rules table takes exactly one target per rule: a category and a contact together, or
  // neither, fail the CHECK.
  return kMigrations;
}

}  // namespace quill
