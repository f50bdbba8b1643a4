// Reading one file now, outside the reading queue (documents_read), opening a
// password-protected PDF with a password the person types (documents_unlock),
// and moving a document to another type (documents_set_type, and
// set_document_type for the attachments of the ledger).
//
// The password of documents_unlock is used for that one reading only: it is
// never stored, logged or sent anywhere, and the file stays encrypted on disk.
//
// Thread safety: the commands hold the database lock from the guard to the end,
// the extraction included; set_document_type runs under the caller's lock.
#pragma once

#include <string>

#include "app/app.h"
#include "base/result.h"
#include "base/secret.h"
#include "db/database.h"
#include "documents/records.h"

namespace quill {

Result<FiledDocument> documents_read(App& app, Database& db, const std::string& relative);

// "That password did not open it." when the reading comes back locked.
Result<FiledDocument> documents_unlock(App& app, Database& db, const std::string& relative, const SecretText& password);

// Upserts the row at `path` with the type and answers its id; writes one
// action-log row "moved to {label}" and sends no event.
Result<std::string> set_document_type(Connection& conn, const std::string& path, DocType type);

// Refusals: the guard's; "path is outside the granted folder" for a path that
// cannot be a library key; the database error's text.
Result<std::string> documents_set_type(App& app, Database& db, const std::string& relative,
                                       const std::string& doc_type);

}  // namespace quill
