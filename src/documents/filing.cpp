// Filing one file's reading into its record; see filing.h. One function decides which of the outcomes applies, so
// every reading, queued or asked for, is filed alike.
#include "documents/filing.h"

#include <optional>
#include <variant>

#include "banking/account.h"
#include "banking/check.h"
#include "db/action_log.h"
#include "db/sqlite.h"
#include "documents/write.h"

namespace quill {
namespace {

Result<FiledDocument> store_flagged(Connection& conn, const std::string& path, DocType type, const char* status,
                                    const char* reason, const char* detail) {
  nlohmann::ordered_json checks = nlohmann::ordered_json::object();
  checks["document"] = document_check_entry(status, {reason});
  DocumentWrite write;
  write.path = path;
  write.doc_type = type;
  write.checks = checks.dump();
  auto id = insert_document(conn, write);
  if (!id.ok()) return id.failure();
  log_action(conn, ActionKind::Extract, path, detail);
  FiledDocument filed;
  filed.id = *id;
  filed.path = path;
  filed.doc_type = std::string(doc_type_key(type));
  filed.problems = {reason};
  return filed;
}

// The content hash of the live record at `path`, or nothing (no record, or none stored).
Result<std::optional<std::string>> stored_hash(Connection& conn, const std::string& path) {
  auto stored = conn.query_text("SELECT content_hash FROM documents WHERE path = ?1 AND deleted_at IS NULL", {path});
  if (!stored.ok()) return fail("Could not look up the document's file: " + stored.error() + ".", stored.code());
  if (stored->has_value() && (*stored)->empty()) return std::optional<std::string>();
  return *stored;
}

// A stored reading stands for the bytes just read unless both hashes are
// known and differ: then it is the reading of another file that has taken
// this one's place, and nothing of it may be kept for this one.
bool same_bytes(const std::optional<std::string>& stored, const std::optional<ReadSource>& read) {
  return !stored || !read || *stored == read->content_hash;
}

// Drops the rows and the text of the live record at `path`, which were read
// from other bytes than the file now holds.
Status forget_other_reading(Connection& conn, const std::string& path) {
  const char* kWhere = " WHERE document_id IN (SELECT id FROM documents WHERE path = ?1 AND deleted_at IS NULL)";
  if (auto gone = conn.execute(std::string("DELETE FROM transactions") + kWhere, {path}); !gone.ok())
    return gone.failure();
  if (auto gone = conn.execute(std::string("DELETE FROM document_text") + kWhere, {path}); !gone.ok())
    return gone.failure();
  return Status::Ok();
}

// The action-log detail of a statement whose figures were not kept, by its
// outcome: only figures that were read and disagree "did not reconcile". The
// log is never edited, so an outcome this does not know claims least.
std::string unreconciled_log_detail(std::string_view outcome) {
  if (outcome == kOutcomeFiguresDisagree) return "read a bank statement, but its figures did not reconcile";
  if (outcome == kOutcomeNotUnderstood) return "read a bank statement, but could not read its figures";
  if (outcome == kOutcomeNoTable) return "read a bank statement, but found no table of transactions in it";
  return "read a bank statement, but kept none of its figures";
}

Status note_read_hash(Connection& conn, const std::string& path, const std::optional<ReadSource>& read) {
  if (!read) return Status::Ok();
  auto updated = conn.execute("UPDATE documents SET content_hash = ?2 WHERE path = ?1 AND deleted_at IS NULL",
                              {path, read->content_hash});
  if (!updated.ok()) return updated.failure();
  return Status::Ok();
}

}  // namespace

Result<FiledDocument> store_scanned_document(Connection& conn, const std::string& path, DocType type) {
  auto filed = store_flagged(conn, path, type, "scan", kScanReason, "added without reading: no text layer");
  if (filed.ok()) filed->is_scan = true;
  return filed;
}

Result<FiledDocument> store_locked_document(Connection& conn, const std::string& path, DocType type) {
  auto filed =
      store_flagged(conn, path, type, "locked", kLockedReason, "added without reading: locked with a password");
  if (filed.ok()) filed->is_locked = true;
  return filed;
}

Result<bool> store_unreadable_document(Connection& conn, const std::string& path, const std::string& sentence,
                                       const std::optional<ReadSource>& read) {
  auto unit = Transaction::begin(conn);
  if (!unit.ok()) return unit.failure();
  DocType type = DocType::Unknown;
  bool holds_reading = false;
  {
    auto stmt = conn.prepare(
        "SELECT d.doc_type, d.verified, d.review, d.closing_balance, d.checks, "
        "EXISTS (SELECT 1 FROM document_text x WHERE x.document_id = d.id), d.content_hash "
        "FROM documents d WHERE d.path = ?1 AND d.deleted_at IS NULL");
    if (!stmt.ok()) return stmt.failure();
    if (Status s = stmt->bind(1, path); !s.ok()) return s.failure();
    auto found = stmt->step();
    if (!found.ok()) return found.failure();
    // A file without a record stays without one: its page says nothing was read from it.
    if (!*found) return false;
    holds_reading = stmt->column_int64(1) != 0 || stmt->column_optional_text(2).has_value() ||
                    stmt->column_optional_text(3).has_value() || stmt->column_int64(5) != 0;
    auto hash = stmt->column_optional_text(6);
    if (hash && hash->empty()) hash.reset();
    // What was read from these same bytes before stands; a reading of other
    // bytes is no reading of this file.
    const bool same_file = same_bytes(hash, read);
    if (holds_reading && same_file) return false;
    // A locked file keeps its record, so that its page still asks for the password.
    auto checks = nlohmann::json::parse(stmt->column_text(4), nullptr, false);
    if (same_file && checks.is_object() && checks.contains("document") && checks["document"].is_object() &&
        checks["document"].value("status", "") == "locked")
      return false;
    type = parse_doc_type(stmt->column_optional_text(0).value_or(""));
  }
  nlohmann::ordered_json checks = nlohmann::ordered_json::object();
  checks["document"] = document_check_entry("unreadable", {kUnreadableReason, sentence});
  DocumentWrite write;
  write.path = path;
  write.doc_type = type;
  write.checks = checks.dump();
  auto id = insert_document(conn, write);
  if (!id.ok()) return id.failure();
  if (holds_reading) {
    if (Status s = forget_other_reading(conn, path); !s.ok()) return s.failure();
  }
  if (Status s = note_read_hash(conn, path, read); !s.ok()) return s.failure();
  log_action(conn, ActionKind::Extract, path, "added without reading: not a readable PDF");
  if (Status s = unit->commit(); !s.ok()) return s.failure();
  return true;
}

Result<FiledDocument> store_sorted_document(Connection& conn, const std::string& path, DocType type,
                                            const std::string& text) {
  DocumentWrite write;
  write.path = path;
  write.doc_type = type;
  auto id = insert_document(conn, write);
  if (!id.ok()) return id.failure();
  if (Status s = store_document_text(conn, *id, text); !s.ok()) return s.failure();
  log_action(conn, ActionKind::Extract, path, "sorted into " + std::string(doc_type_label(type)));
  FiledDocument filed;
  filed.id = *id;
  filed.path = path;
  filed.doc_type = std::string(doc_type_key(type));
  return filed;
}

Result<FiledDocument> store_unreconciled_statement(Connection& conn, const std::string& path, const std::string& text,
                                                   const std::vector<std::string>& reasons, std::string_view outcome) {
  nlohmann::ordered_json checks = nlohmann::ordered_json::object();
  checks["document"] = document_check_entry("unresolved", reasons, outcome);
  DocumentWrite write;
  write.path = path;
  write.doc_type = DocType::BankStatement;
  write.account_number = read_account_number(text, std::nullopt).account_number.value;
  write.checks = checks.dump();
  auto id = insert_document(conn, write);
  if (!id.ok()) return id.failure();
  if (Status s = store_document_text(conn, *id, text); !s.ok()) return s.failure();
  log_action(conn, ActionKind::Extract, path, unreconciled_log_detail(outcome));
  FiledDocument filed;
  filed.id = *id;
  filed.path = path;
  filed.doc_type = "bank_statement";
  filed.problems = reasons;
  return filed;
}

Result<std::optional<FiledDocument>> existing_document_summary(Connection& conn, const std::string& path) {
  auto stmt = conn.prepare(
      "SELECT d.id, d.doc_type, d.verified, d.checks, "
      "(SELECT COUNT(*) FROM transactions t WHERE t.document_id = d.id) "
      "FROM documents d JOIN document_text x ON x.document_id = d.id "
      "WHERE d.path = ?1 AND d.deleted_at IS NULL");
  if (!stmt.ok()) return stmt.failure();
  if (Status s = stmt->bind(1, path); !s.ok()) return s.failure();
  auto found = stmt->step();
  if (!found.ok()) return found.failure();
  if (!*found) return std::optional<FiledDocument>();
  FiledDocument filed;
  filed.id = stmt->column_text(0);
  filed.path = path;
  filed.doc_type = stmt->column_optional_text(1).value_or("unknown");
  filed.verified = stmt->column_int64(2) != 0;
  filed.transactions = static_cast<uint64_t>(stmt->column_int64(4));
  auto checks = nlohmann::json::parse(stmt->column_text(3), nullptr, false);
  if (!checks.is_discarded() && checks.is_object()) {
    auto document = checks.find("document");
    if (document != checks.end() && document->is_object()) {
      auto reasons = document->find("reasons");
      if (reasons != document->end() && reasons->is_array()) {
        for (const auto& r : *reasons) {
          if (r.is_string()) filed.problems.push_back(r.get<std::string>());
        }
      }
    }
  }
  return std::optional<FiledDocument>(std::move(filed));
}

namespace {

// The reading the record at `path` keeps for the same bytes where a new reading
// short of proven must leave it be, or nothing: a locked reading leaves the one
// read with its password, and any other leaves rows the person confirmed or
// discarded.
Result<std::optional<FiledDocument>> settled_reading(Connection& conn, const std::string& path, bool locked) {
  if (!locked) {
    auto review = conn.query_text("SELECT review FROM documents WHERE path = ?1 AND deleted_at IS NULL", {path});
    if (!review.ok()) return review.failure();
    if (!review->has_value() || (**review != "confirmed" && **review != "discarded"))
      return std::optional<FiledDocument>();
  }
  return existing_document_summary(conn, path);
}

Result<FiledDocument> file_document_in_unit(Connection& conn, const Neighbours& neighbours, const std::string& path,
                                            ProvedReading proved) {
  const PdfReading& reading = proved.reading;
  // A failed lookup is passed on rather than read as "no type": filing a
  // recorded attachment as a statement would read rows into it.
  auto recorded = conn.query_text("SELECT doc_type FROM documents WHERE path = ?1 AND deleted_at IS NULL", {path});
  if (!recorded.ok()) return fail("Could not look up the document's type: " + recorded.error() + ".", recorded.code());
  std::optional<DocType> type;
  if (recorded->has_value()) {
    DocType parsed = parse_doc_type(**recorded);
    if (parsed != DocType::Unknown) type = parsed;
  }
  const DocType flagged_type = type.value_or(DocType::Unknown);
  auto hash = stored_hash(conn, path);
  if (!hash.ok()) return hash.failure();
  // Kept readings are kept only for the bytes they were read from.
  const bool same_file = same_bytes(*hash, reading.source);
  if (!same_file) {
    if (Status s = forget_other_reading(conn, path); !s.ok()) return s.failure();
  }

  if (reading.is_scan) return store_scanned_document(conn, path, flagged_type);
  if (!reading.is_locked && (type == DocType::Attachment || type == DocType::Note)) {
    return store_sorted_document(conn, path, *type, reading.text);
  }

  const std::optional<StatementVerdict>& read = proved.verdict;
  if (read) {
    if (auto* proven = std::get_if<Proven>(&*read)) {
      return store_statement(conn, neighbours, path, reading.text, proven->reading, false);
    }
  }
  if (same_file) {
    auto kept = settled_reading(conn, path, reading.is_locked);
    if (!kept.ok()) return kept.failure();
    if (kept->has_value()) return **kept;
  }
  if (!read) return store_locked_document(conn, path, flagged_type);
  const StatementVerdict& verdict = *read;
  if (auto* pair = std::get_if<AddsUpToPair>(&verdict)) {
    return store_statement(conn, neighbours, path, reading.text, pair->reading, true);
  }
  if (auto* daily = std::get_if<AddsUpDayByDay>(&verdict)) {
    return store_statement(conn, neighbours, path, reading.text, daily->reading, true, /*day_by_day=*/true);
  }
  if (auto* disagree = std::get_if<FiguresDisagree>(&verdict)) {
    return store_unreconciled_statement(conn, path, reading.text, disagree->reasons, kOutcomeFiguresDisagree);
  }
  if (auto* unread = std::get_if<NotUnderstood>(&verdict)) {
    return store_unreconciled_statement(conn, path, reading.text, unread->reasons, kOutcomeNotUnderstood);
  }
  if (!type) return store_sorted_document(conn, path, DocType::Unknown, reading.text);
  return store_unreconciled_statement(conn, path, reading.text, {kNoTableReason}, kOutcomeNoTable);
}

}  // namespace

ProvedReading prove_reading(PdfReading reading) {
  ProvedReading proved{.reading = std::move(reading), .verdict = std::nullopt};
  if (!proved.reading.is_scan && !proved.reading.is_locked) proved.verdict = read_statement(proved.reading.items);
  return proved;
}

Result<FiledDocument> file_document(Connection& conn, const Neighbours& neighbours, const std::string& path,
                                    ProvedReading proved) {
  // The record, its text and rows, and its action-log row take effect
  // together (a savepoint when the caller already holds a transaction).
  auto unit = Transaction::begin(conn);
  if (!unit.ok()) return unit.failure();
  const std::optional<ReadSource> source = proved.reading.source;
  auto filed = file_document_in_unit(conn, neighbours, path, std::move(proved));
  if (!filed.ok()) return filed;
  // Whatever the outcome, the record now stands for the bytes just read.
  if (Status s = note_read_hash(conn, path, source); !s.ok()) return s.failure();
  if (Status s = unit->commit(); !s.ok()) return s.failure();
  return filed;
}

Result<FiledDocument> file_document(Connection& conn, const Neighbours& neighbours, const std::string& path,
                                    PdfReading reading) {
  return file_document(conn, neighbours, path, prove_reading(std::move(reading)));
}

}  // namespace quill
