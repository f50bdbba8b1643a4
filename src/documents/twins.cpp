// The documents list and its twins; see twins.h. The marks are worked out on every call and never stored, from each
// statement's rows text, which the database forgets on any change of its rows, so the list can never disagree with
// the statements it marks.
#include "documents/twins.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "documents/records.h"

namespace quill {

void to_json(nlohmann::ordered_json& j, const DocumentRow& r) {
  nlohmann::ordered_json twin = nullptr;
  if (r.duplicate_of) twin = nlohmann::ordered_json{{"path", r.duplicate_of->path}, {"proven", r.duplicate_of->proven}};
  j = document_record_head_json(r);
  j["closing_balance"] = text_or_null_json(r.closing_balance);
  j["verified"] = r.verified;
  j["review"] = text_or_null_json(r.review);
  j["transactions"] = r.transactions;
  j["file_deleted_at"] = text_or_null_json(r.file_deleted_at);
  j["duplicate_of"] = std::move(twin);
  j["same_date_as"] = text_or_null_json(r.same_date_as);
  j["links"] = r.links;
  j["checked_day_by_day"] = r.checked_day_by_day;
  j["reading"] = text_or_null_json(r.reading);
}

AccountMatch account_match(const TwinCandidate& e, const TwinCandidate& l) {
  if (e.account_id && l.account_id && *e.account_id == *l.account_id) return AccountMatch::Same;
  if (e.account_number && l.account_number) {
    return *e.account_number == *l.account_number ? AccountMatch::Same : AccountMatch::Different;
  }
  if (e.account_id && l.account_id) return AccountMatch::Different;
  return AccountMatch::Undetermined;
}

namespace {

// Whether the scan compares the rows of `earlier` and `later`, of one date:
// statements whose closing balances differ are never equal, nor are those of
// different accounts.
bool comparable(const TwinCandidate& earlier, const TwinCandidate& later) {
  return account_match(earlier, later) != AccountMatch::Different && earlier.closing_balance == later.closing_balance;
}

// The rows of one statement in position order.
Result<std::vector<TwinRow>> statement_rows(Connection& conn, const std::string& document_id) {
  std::vector<TwinRow> rows;
  Status read = conn.each_row(
      "SELECT occurred_on, amount, direction, balance_after, TRIM(description) FROM transactions "
      "WHERE document_id = ?1 AND deleted_at IS NULL ORDER BY position",
      {document_id}, [&](const Statement& stmt) {
        rows.push_back({stmt.column_optional_text(0), stmt.column_int64(1), stmt.column_text(2), stmt.column_int64(3),
                        stmt.column_optional_text(4)});
      });
  if (!read.ok()) return read.failure();
  return rows;
}

std::string in_list(std::string_view column, const std::vector<std::string>& values, std::vector<SqlValue>& params);

// The rows of the statements `ids`, each statement's as one text in position
// order, read in one query: the engine writes each row out, one line each, so
// two statements' texts are equal exactly when their rows are, and a
// statement without rows has the empty text. The schema keeps the same text
// in documents.twin_rows.
Status read_rows_texts(Connection& conn, TwinRowsTexts& texts, const std::vector<std::string>& ids) {
  if (ids.empty()) return {};
  std::vector<SqlValue> params;
  const std::string of = in_list("document_id", ids, params);
  for (const auto& id : ids) texts.try_emplace(id);
  const std::string* text_of = nullptr;
  std::string* text = nullptr;
  return conn.each_row(
      "SELECT document_id, quote(occurred_on) || ',' || amount || ',' || quote(direction) || ',' || balance_after || "
      "',' || quote(TRIM(description)) FROM transactions WHERE " +
          of + " AND deleted_at IS NULL ORDER BY document_id, position",
      params, [&](const Statement& stmt) {
        // The rows come by statement, so the statement's text is looked up
        // only when the statement changes.
        if (std::string id = stmt.column_text(0); !text || id != *text_of) {
          auto it = texts.find(id);
          text_of = &it->first;
          text = &it->second;
        }
        *text += stmt.column_text(1);
        *text += '\n';
      });
}

}  // namespace

Result<std::map<std::string, TwinMarks>> find_twins(Connection& conn, const std::vector<TwinCandidate>& candidates,
                                                    const std::set<std::string>* wanted, TwinRowsTexts kept) {
  std::map<std::string, TwinMarks> marks;
  TwinRowsTexts texts;
  // Only statements of one date can be twins: each is compared with the
  // earlier ones of its date alone, so a listing of years of statements stays
  // near linear rather than comparing every pair.
  std::map<std::string_view, std::vector<size_t>> earlier_of_date;
  for (size_t li = 0; li < candidates.size(); ++li) {
    std::vector<size_t>& same_date = earlier_of_date[candidates[li].doc_date];
    if (!wanted || wanted->contains(candidates[li].path)) {
      for (size_t ei : same_date) {
        if (comparable(candidates[ei], candidates[li])) {
          texts.try_emplace(candidates[ei].id);
          texts.try_emplace(candidates[li].id);
        }
      }
    }
    same_date.push_back(li);
  }
  std::vector<std::string> to_read;
  for (auto& [id, text] : texts) {
    if (auto it = kept.find(id); it != kept.end()) {
      text = std::move(it->second);
    } else {
      to_read.push_back(id);
    }
  }
  if (Status read = read_rows_texts(conn, texts, to_read); !read.ok()) return read.failure();

  earlier_of_date.clear();
  for (size_t li = 0; li < candidates.size(); ++li) {
    const TwinCandidate& later = candidates[li];
    std::vector<size_t>& same_date = earlier_of_date[later.doc_date];
    if (wanted && !wanted->contains(later.path)) {
      same_date.push_back(li);
      continue;
    }
    for (size_t ei : same_date) {
      const TwinCandidate& earlier = candidates[ei];
      const AccountMatch match = account_match(earlier, later);
      if (match == AccountMatch::Different) continue;
      // Statements whose closing balances differ are never equal, so neither's
      // rows are read for them.
      bool equal = false, has_rows = false;
      if (earlier.closing_balance == later.closing_balance) {
        const std::string& later_rows = texts.at(later.id);
        equal = texts.at(earlier.id) == later_rows;
        has_rows = !later_rows.empty();
      }
      if (match == AccountMatch::Undetermined && !(equal && has_rows)) continue;
      TwinMarks& m = marks[later.path];
      if (equal) {
        m.duplicate_of = Twin{earlier.path, earlier.verified && later.verified};
        m.same_date_as.reset();
        break;
      }
      if (!m.same_date_as) m.same_date_as = earlier.path;
    }
    same_date.push_back(li);
  }
  return marks;
}

namespace {

// "COLUMN IN (?k, …)" for `values`, which are added to `params`.
std::string in_list(std::string_view column, const std::vector<std::string>& values, std::vector<SqlValue>& params) {
  std::string sql = std::string(column) + " IN (";
  for (size_t i = 0; i < values.size(); ++i) {
    params.emplace_back(values[i]);
    sql += (i ? ", ?" : "?") + std::to_string(params.size());
  }
  return sql + ")";
}

// The documents the twin scan compares: live, dated, not discarded
// statements.
constexpr std::string_view kCandidates =
    "deleted_at IS NULL AND doc_type = 'bank_statement' AND doc_date IS NOT NULL "
    "AND (review IS NULL OR review <> 'discarded')";

// The columns of a candidate, first in every read of them, and the candidate
// they make.
constexpr std::string_view kCandidateColumns =
    "id, path, account_id, account_number, doc_date, closing_balance, verified";
TwinCandidate candidate_of(const Statement& stmt) {
  return {stmt.column_text(0), stmt.column_text(1),          stmt.column_optional_text(2), stmt.column_optional_text(3),
          stmt.column_text(4), stmt.column_optional_text(5), stmt.column_int64(6) != 0};
}

// The rows of the live documents, or of those at `paths`, in the list's
// order, with their twin marks.
Result<std::vector<DocumentRow>> read_rows(Connection& conn, const std::vector<std::string>* paths) {
  const bool of = paths != nullptr;
  std::vector<SqlValue> params;
  std::string filter;
  if (of) filter = " AND d." + in_list("path", *paths, params);
  // For the whole list the two counts are grouped once each rather than
  // counted per document, so the listing stays linear in the number of rows;
  // for a few rows each is counted for its own document alone, through the
  // indexes by document, rather than grouped over every row of the library.
  std::string transactions_count = "COALESCE(tc.n, 0)", links_count = "COALESCE(lc.n, 0)", counts;
  if (of) {
    transactions_count = "(SELECT COUNT(*) FROM transactions t WHERE t.document_id = d.id AND t.deleted_at IS NULL)";
    links_count =
        "(SELECT COUNT(*) FROM attachment_links l JOIN transactions t ON t.id = l.transaction_id "
        "JOIN documents s ON s.id = t.document_id "
        "WHERE l.attachment_id = d.id AND t.deleted_at IS NULL AND s.deleted_at IS NULL)";
  } else {
    counts =
        "LEFT JOIN (SELECT document_id, COUNT(*) AS n FROM transactions WHERE deleted_at IS NULL GROUP BY "
        "document_id) tc ON tc.document_id = d.id "
        "LEFT JOIN (SELECT l.attachment_id, COUNT(*) AS n FROM attachment_links l "
        "JOIN transactions t ON t.id = l.transaction_id JOIN documents s ON s.id = t.document_id "
        "WHERE t.deleted_at IS NULL AND s.deleted_at IS NULL GROUP BY l.attachment_id) lc ON lc.attachment_id = d.id ";
  }
  // The list's own columns, after the record's.
  enum : int {
    kTransactions = kDocumentRecordColumnCount,
    kFileDeletedAt,
    kLinks,
    kChecks,
    kHasText,
  };
  std::vector<DocumentRow> rows;
  Status read = conn.each_row(
      "SELECT " + std::string(kDocumentRecordColumns) + ", " + transactions_count + ", d.file_deleted_at, " +
          links_count +
          ", CASE WHEN d.review IS NOT NULL OR d.verified = 0 THEN d.checks END, "
          "d.verified = 0 AND EXISTS (SELECT 1 FROM document_text x WHERE x.document_id = d.id) "
          "FROM documents d " +
          std::string(kDocumentAccountJoin) + " " + counts + "WHERE d.deleted_at IS NULL" + filter +
          " ORDER BY d.doc_date IS NULL, d.doc_date, d.path",
      params, [&](const Statement& stmt) {
        DocumentRow r;
        read_document_record(stmt, r);
        r.transactions = stmt.column_int64(kTransactions);
        r.file_deleted_at = stmt.column_optional_text(kFileDeletedAt);
        r.links = stmt.column_int64(kLinks);
        // Only a statement that went to review can have been checked day by day,
        // and only one not proven can have a reading that came to nothing.
        if (auto checks = stmt.column_optional_text(kChecks)) {
          if (r.review) r.checked_day_by_day = checked_day_by_day(*checks);
          r.reading = reading_outcome(r.doc_type, *checks, stmt.column_int64(kHasText) != 0, r.verified, r.review);
        }
        rows.push_back(std::move(r));
      });
  if (!read.ok()) return read.failure();

  // A statement's marks depend on the statements of its own date alone: for
  // rows of some dates, the candidates of those dates are all there is to
  // scan, and only the rows asked for are marked.
  std::vector<SqlValue> twin_params;
  std::string twin_filter;
  std::set<std::string> wanted;
  if (of) {
    std::vector<std::string> dates;
    for (const auto& r : rows) {
      wanted.insert(r.path);
      if (r.doc_date && std::find(dates.begin(), dates.end(), *r.doc_date) == dates.end()) dates.push_back(*r.doc_date);
    }
    if (dates.empty()) return rows;
    twin_filter = " AND " + in_list("doc_date", dates, twin_params);
  }
  std::vector<TwinCandidate> candidates;
  TwinRowsTexts kept;
  read = conn.each_row("SELECT " + std::string(kCandidateColumns) + ", twin_rows FROM documents WHERE " +
                           std::string(kCandidates) + twin_filter + " ORDER BY created_at, path",
                       twin_params, [&](const Statement& stmt) {
                         candidates.push_back(candidate_of(stmt));
                         if (auto text = stmt.column_optional_text(7)) kept.emplace(candidates.back().id, *text);
                       });
  if (!read.ok()) return read.failure();
  auto marks = find_twins(conn, candidates, of ? &wanted : nullptr, std::move(kept));
  if (!marks.ok()) return marks.failure();
  if (!marks->empty()) {
    for (auto& r : rows) {
      auto it = marks->find(r.path);
      if (it == marks->end()) continue;
      r.duplicate_of = it->second.duplicate_of;
      r.same_date_as = it->second.same_date_as;
    }
  }
  return rows;
}

}  // namespace

Result<std::vector<DocumentRow>> documents_list(Database& db) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  return read_rows(guard->connection(), nullptr);
}

Result<std::vector<DocumentRow>> document_rows(Connection& conn, const std::vector<std::string>& paths) {
  if (paths.empty()) return std::vector<DocumentRow>{};
  return read_rows(conn, &paths);
}

Status keep_twin_rows(Connection& conn, const std::string& document_id) {
  TwinRowsTexts texts;
  if (Status read = read_rows_texts(conn, texts, {document_id}); !read.ok()) return read;
  auto kept = conn.execute("UPDATE documents SET twin_rows = ?2 WHERE id = ?1", {document_id, texts[document_id]});
  if (!kept.ok()) return kept.failure();
  return {};
}

Result<std::optional<TwinStanding>> twin_standing(Connection& conn, const std::string& path) {
  std::optional<TwinStanding> standing;
  Status read = conn.each_row("SELECT " + std::string(kCandidateColumns) +
                                  ", created_at FROM documents WHERE path = ?1 AND " + std::string(kCandidates),
                              {path}, [&](const Statement& stmt) {
                                standing = TwinStanding{candidate_of(stmt), stmt.column_text(7), {}};
                              });
  if (!read.ok()) return read.failure();
  if (!standing) return standing;
  auto rows = statement_rows(conn, standing->candidate.id);
  if (!rows.ok()) return rows.failure();
  standing->rows = std::move(*rows);
  return standing;
}

Result<std::vector<std::string>> statements_after(Connection& conn, const TwinStanding& standing) {
  std::vector<std::string> paths;
  Status read = conn.each_row(
      "SELECT path FROM documents WHERE doc_date = ?1 AND (created_at > ?2 OR (created_at = ?2 AND path > ?3)) AND " +
          std::string(kCandidates),
      {standing.candidate.doc_date, standing.created_at, standing.candidate.path},
      [&](const Statement& stmt) { paths.push_back(stmt.column_text(0)); });
  if (!read.ok()) return read.failure();
  return paths;
}

}  // namespace quill
