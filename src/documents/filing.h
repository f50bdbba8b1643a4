// Filing one file: records what the PDF layer gave for one library file. From
// the type already recorded for the path and, for bank statements, the
// statement reader's verdict, one of six outcomes applies:
//
//   scan          no text layer; the recorded type is kept (else unknown)
//   locked        needs a password and was read without one
//   sorted        an attachment or a note, or unsorted and holding no table
//   statement     proven row by row, or adding up to a pair (write.h)
//   unreconciled  a bank statement whose figures could not be proven: the
//                 reasons are stored, no rows are added or removed
//   kept          a person's review, or a reading made with the password,
//                 is left untouched and the stored summary is the answer
//
// A confirmed or discarded statement survives every later reading except a
// proven one, and a kept reading is kept, only for the bytes it was read
// from: where the record's content hash and the reading's differ, the file is
// another one, its old rows and text are dropped and the new reading is filed
// as for a new file. Every filing leaves the record's content hash that of the
// bytes just read (PdfReading::source), never of the file as it is later. Every written outcome appends one "extract"
// action-log row. Filing emits no event and takes no lock: its callers hold the database lock for the whole call and
// announce the change. The statement reader's verdict comes of the reading alone, so a caller takes it before the lock
// (prove_reading): proving a long statement takes longer than a command should wait behind one filing.
//
// Thread safety: prove_reading runs on any thread without a lock; the rest runs under the database lock held by the
// caller.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "banking/check.h"
#include "base/result.h"
#include "db/sqlite.h"
#include "documents/neighbours.h"
#include "documents/pdf_reading.h"
#include "documents/records.h"

namespace quill {

inline constexpr const char* kScanReason = "this looks like a scan or a photo, so there is no text to read";
inline constexpr const char* kLockedReason = "this PDF is locked with a password";
inline constexpr const char* kNoTableReason = "no table of transactions was found";
inline constexpr const char* kUnreadableReason = "this file could not be read as a PDF";

// A file's reading with the statement reader's verdict on it, taken before the
// database lock. No verdict for a scan or a file read without its password:
// neither is read as a statement.
struct ProvedReading {
  PdfReading reading;
  std::optional<StatementVerdict> verdict;
};
ProvedReading prove_reading(PdfReading reading);

// `path` is the stored key of the file.
// `neighbours` files a statement's rows by the rules (the App's Neighbours).
Result<FiledDocument> file_document(Connection& conn, const Neighbours& neighbours, const std::string& path,
                                    ProvedReading proved);
// As above, proving the reading under the caller's lock.
Result<FiledDocument> file_document(Connection& conn, const Neighbours& neighbours, const std::string& path,
                                    PdfReading reading);

// The summary of the live row at `path` that has stored text, or nothing.
Result<std::optional<FiledDocument>> existing_document_summary(Connection& conn, const std::string& path);

Result<FiledDocument> store_scanned_document(Connection& conn, const std::string& path, DocType type);
Result<FiledDocument> store_locked_document(Connection& conn, const std::string& path, DocType type);
// Records that the file at `path` could not be read as a PDF (it is not one,
// or it is empty or damaged, or its reading failed): status "unreadable",
// with the reader's sentence after the fixed reason, so that its page can say
// so. Only a live record that holds no reading is rewritten (one without
// text, figures, review or a locked status, as moving a file into a folder
// leaves it): what an earlier reading found is kept, and a file without a
// record gets none. An earlier reading of other bytes than `read` (both
// hashes known and different) is no reading of this file: it is replaced.
// Answers whether the record was written.
Result<bool> store_unreadable_document(Connection& conn, const std::string& path, const std::string& sentence,
                                       const std::optional<ReadSource>& read = std::nullopt);

Result<FiledDocument> store_sorted_document(Connection& conn, const std::string& path, DocType type,
                                            const std::string& text);
// `outcome` is recorded in the checks record's `document` entry beside the
// reasons (kOutcomeNoTable when no table of transactions was found), and the
// action-log row says which it was.
Result<FiledDocument> store_unreconciled_statement(Connection& conn, const std::string& path, const std::string& text,
                                                   const std::vector<std::string>& reasons, std::string_view outcome);

}  // namespace quill
