// Reading a PDF: turns one file of the library into a PdfReading, the
// document's text as Markdown, the positioned text items of its pages, and two
// flags saying whether the file has no text layer (a scan) or could not be
// opened because it is encrypted (locked). A file that is not a PDF is refused
// by its first bytes with a reason; every other failure is one sentence
// "could not read {path}: {reason}".
//
// The parsing runs in a separate, limited process (pdf_sandbox.h): a file that
// crashes or hangs the PDF library gives a sentence, never a crash.
//
// Thread safety: read_pdf holds no lock and touches no shared state; it may
// run on any thread. Call it outside the database lock where the caller can.
#pragma once

#include <optional>
#include <span>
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

// At most this many first bytes decide whether a file is a PDF.
inline constexpr size_t kSniffBytes = 1024;

// REQUIRES: path is the full path of a file already resolved inside the
// library folder. `password` is given only when the person typed one.
Result<PdfReading> read_pdf(const std::string& path, const std::optional<std::string>& password,
                            const SandboxLimits& limits = SandboxLimits{});

// Nothing when the first bytes are those of a PDF; otherwise the reason for
// "Not a PDF: {}".
std::optional<std::string> not_a_pdf_reason(std::span<const unsigned char> head);

}  // namespace quill
