// The ledger list: every live transaction of every live bank statement, newest
// first, each with its statement, account, category, the category rule that
// files it, its shared-as name, nickname and contact rule, and the files linked
// to it. One call answers the whole list; it writes nothing.
//
// However long the list, it costs one pass over the transactions table, one
// read of the statements and one of the categories, one query for the category
// rules, one for the attachment map, and one read of the contact lines and one
// of the contact rules for the three shared-as lookups. The rows are joined
// and sorted in memory, where a join in the engine would search three indexes
// for every row.
//
// Thread safety: ledger_list holds the Database lock from its first query to
// its answer, so the list is one consistent reading, and the kept answer is
// the connection's, under the same lock. The other functions run on
// the caller's connection under the caller's hold.
#pragma once

#include "base/json_text.h"
#include "base/result.h"
#include "db/database.h"

namespace quill {

// The list as one query: every live row of every live bank statement, newest
// first (a row without a date sorts by its statement's date, a row with
// neither date after every dated row). ledger_list gives these rows in this
// order; its tests hold it to this, and its benchmarks time it beside the
// query in the sqlcipher shell. The inner select sorts the sort keys and
// rowids alone, the fastest form of the query the engine has.
inline constexpr const char* kLedgerQuery =
    "SELECT t.document_id, d.path, d.doc_date, d.verified, d.account_id, a.label, a.currency, t.occurred_on, "
    "t.description, t.amount, t.direction, t.balance_after, t.position, d.review, t.id, c.id, c.name, "
    "t.category_by_hand "
    "FROM (SELECT t.rowid AS ordered_row "
    "FROM transactions t "
    "JOIN documents d ON d.id = t.document_id "
    "WHERE t.deleted_at IS NULL AND d.deleted_at IS NULL AND d.doc_type = 'bank_statement' "
    "ORDER BY COALESCE(t.occurred_on, d.doc_date) DESC, d.doc_date DESC, t.position DESC "
    "LIMIT -1) newest "
    "CROSS JOIN transactions t ON t.rowid = newest.ordered_row "
    "JOIN documents d ON d.id = t.document_id "
    "LEFT JOIN accounts a ON a.id = d.account_id AND a.deleted_at IS NULL "
    "LEFT JOIN categories c ON c.id = t.category_id AND c.deleted_at IS NULL";

// The list as the page receives it: an array with one object per row, its
// fields in this order (optional ones null when absent):
//   id, document_id, relative (the statement's library-relative path),
//   doc_date?, verified, review?, checked_day_by_day (the statement's rows
//   were checked day by day against a balance printed once per day, as its
//   page says), account_id?, account_label? (only while the
//   account is live), currency?, occurred_on?, description?, shared_as?,
//   nickname?, amount (cents, never below zero), direction, balance_after,
//   position, category_id? (only while the category is live), category_name?,
//   rule? (the category rule's phrase, for rows the rules filed),
//   shared_rule? (the contact rule's phrase, for rule-made names),
//   attachments (library-relative paths, ascending).
// The rows are held, their texts side by side in one block, only until they
// are written; the text is sized once from them.
Result<JsonText> ledger_list_text(Connection& conn);

// The command: ledger_list_text under the Database lock. The last answer is
// kept with the connection and given again while the connection's data state
// (db/data_state.h) is the one it was read in; a call inside an open
// transaction neither takes nor keeps one.
Result<JsonText> ledger_list(Database& db);

}  // namespace quill
