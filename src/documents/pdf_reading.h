// Reading a PDF: turns one file of the library into a PdfReading, the
// document's text as Markdown, the positioned text items of its pages, and two
// flags saying whether the file has no text layer (a scan) or could not be
// opened because it is encrypted (locked). A file that is not a PDF is refused
// by its first bytes with a reason; every other failure is one sentence
// "could not read {path}: {reason}".
//
// This process only opens the file read-only and checks that it is a regular
// file within the size limit; the reading, the check of the first bytes and
// the parsing run in the separate, limited reader process (pdf_sandbox.h): a
// file that crashes, hangs or exhausts the PDF library gives a sentence, never
// a crash, and never passes for a scan.
//
// Thread safety: read_pdf holds no lock and touches no shared state; it may
// run on any thread. Call it outside the database lock where the caller can.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/result.h"
#include "banking/text_item.h"
#include "documents/pdf_sandbox.h"

namespace quill {

struct PdfReading {
  std::string text;             // Markdown of the whole document; empty when a flag is set
  std::vector<TextItem> items;  // empty when a flag is set
  bool is_scan = false;
  bool is_locked = false;
};

// REQUIRES: path is the full path of a file already resolved inside the
// library folder. `password` is given only when the person typed one.
// Reads through a reader program of its own, started and ended for this file.
Result<PdfReading> read_pdf(const std::string& path, const std::optional<std::string>& password,
                            const SandboxLimits& limits = SandboxLimits{});
// The same through `reader`, which a caller reading several files in turn
// keeps for all of them (the reading queue does); its limits apply.
Result<PdfReading> read_pdf(const std::string& path, const std::optional<std::string>& password,
                            PdfReaderProcess& reader);

// A reading begun through a kept reader before its answer is wanted (the
// reading queue begins the next file while it files the one before). The
// file is opened and checked at the begin; finish_pdf_reading answers what
// read_pdf would, drop_pdf_reading gives it up. Each is called once.
struct BegunPdfReading {
  std::string path;
  std::optional<Result<PdfReading>> settled;  // answered here, without the reader
  PdfReaderProcess::Ticket ticket = 0;
};
BegunPdfReading begin_pdf_reading(const std::string& path, const std::optional<std::string>& password,
                                  PdfReaderProcess& reader);
Result<PdfReading> finish_pdf_reading(BegunPdfReading& begun, PdfReaderProcess& reader);
void drop_pdf_reading(BegunPdfReading& begun, PdfReaderProcess& reader);

}  // namespace quill
