// Fuzz target of the PDF layer: the sniffing of the first bytes and the
// poppler extraction (run in-process here, so that a crash is seen by the
// fuzzer rather than absorbed by the sandbox), then the statement reader on
// whatever items come out.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "banking/check.h"
#include "documents/pdf_extract.h"
#include "documents/pdf_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)quill::not_a_pdf_reason(std::span<const unsigned char>(data, size));
  quill::Extraction e = quill::extract_pdf(std::string_view(reinterpret_cast<const char*>(data), size), std::nullopt);
  if (e.outcome == quill::ExtractOutcome::Ok) (void)quill::read_statement(e.items);
  return 0;
}
