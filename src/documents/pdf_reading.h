// Reading a PDF: turns one file of the library into a PdfReading, the
// document's text as Markdown, the positioned text items of its pages, and two
// flags saying whether the file has no text layer (a scan) or could not be
// opened because it is encrypted (locked). A file that is not a PDF is refused
// by its first bytes with a reason; every other failure is one sentence
// "could not read {path}: {reason}".
//
// This process only opens the file read-only, checks that it is a regular
// file within the size limit and hashes its bytes (read_source.h) before it
// lends the descriptor and again once the answer is in: a reading whose bytes
// changed between the two is not answered as the file's ("the file changed
// while it was read"), and every reading answered carries the hash and the
// identity of the bytes it was made of. The reading, the check of the first bytes and
// the parsing run in the separate, limited reader process (pdf_sandbox.h): a
// file that crashes, hangs or exhausts the PDF library gives a sentence, never
// a crash, and never passes for a scan.
//
// Thread safety: read_pdf holds no lock and touches no shared state; it may
// run on any thread. Call it outside the database lock where the caller can.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "banking/text_item.h"
#include "base/result.h"
#include "documents/pdf_sandbox.h"
#include "documents/read_source.h"
#include "library/folder_fd.h"

namespace quill {

struct PdfReading {
  std::string text;             // Markdown of the whole document; empty when a flag is set
  std::vector<TextItem> items;  // empty when a flag is set
  bool is_scan = false;
  bool is_locked = false;
  // The bytes it was read from; absent only for a reading made up by a test.
  std::optional<ReadSource> source;
};

// The reason when the file's bytes changed while they were read.
inline constexpr const char* kChangedWhileRead = "the file changed while it was read";
// How many times read_pdf reads a file whose bytes keep changing under it
// before it answers kChangedWhileRead: a sync client or an editor that writes
// a file in place is done well within three readings.
inline constexpr int kReadTries = 3;

// REQUIRES: path is the full path of a file already resolved inside the
// library folder. `password` is given only when the person typed one.
// Reads through a reader program of its own, started and ended for this file.
// A file whose bytes changed while read is read again, up to kReadTries times.
Result<PdfReading> read_pdf(const std::string& path, const std::optional<std::string>& password,
                            const SandboxLimits& limits = SandboxLimits{});
// The same through `reader`, which a caller reading several files in turn
// keeps for all of them (the reading queue does); its limits apply.
Result<PdfReading> read_pdf(const std::string& path, const std::optional<std::string>& password,
                            PdfReaderProcess& reader);

// A reading begun through a kept reader before its answer is wanted (the
// reading queue begins the next file while it files the one before). The
// file is opened, checked and hashed at the begin; finish_pdf_reading answers
// what one try of read_pdf would, drop_pdf_reading gives it up. One of them
// is called once; a second call is harmless and answers so: a finish after a
// finish answers "finished", after a drop "dropped", both as failures and
// without the reader; a drop after either leaves the reader alone. A reading neither
// finished nor dropped holds the reader's copy of its descriptor until the
// reader ends (see PdfReaderProcess).
struct BegunPdfReading {
  std::string path;
  std::optional<Result<PdfReading>> settled;  // answered here, without the reader
  PdfReaderProcess::Ticket ticket = 0;
  UniqueFd file;  // this process's own descriptor, kept to hash the bytes again at the finish
  // The bytes as they were when the descriptor was lent; set whenever the
  // file was opened and hashed, whatever the reading came to.
  std::optional<ReadSource> source;
  // Set by the finish when the bytes were not the same at the answer; the
  // answer is then kChangedWhileRead and the file should be read again.
  bool changed = false;
};
// `after_open`, when given, is called once the file is open and hashed and
// before the reader is lent its descriptor (the tests change the file there).
BegunPdfReading begin_pdf_reading(const std::string& path, const std::optional<std::string>& password,
                                  PdfReaderProcess& reader, const std::function<void()>& after_open = {});
Result<PdfReading> finish_pdf_reading(BegunPdfReading& begun, PdfReaderProcess& reader);
// Whether finish_pdf_reading would answer without waiting for the reader to
// read (PdfReaderProcess::answered); it still hashes the file again.
bool pdf_reading_answered(const BegunPdfReading& begun, const PdfReaderProcess& reader);
void drop_pdf_reading(BegunPdfReading& begun, PdfReaderProcess& reader);

// True iff the file at `path` still holds the bytes `source` was read from:
// its identity is the same (read_source.h), or its bytes hash the same.
// Filing checks it again, since the file may change after the answer.
bool path_names_source(const std::string& path, const ReadSource& source);

}  // namespace quill
