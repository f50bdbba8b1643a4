#include "documents/pdf_reading.h"

namespace quill {

Result<PdfReading> read_pdf(const std::string& path, const std::optional<std::string>&) {
  return fail("could not read " + path + ": the PDF reader is not part of this build");
}

}  // namespace quill
