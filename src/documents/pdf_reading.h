// Stand-in for the PDF layer until it is merged: the same declarations, a body
// that reads nothing. Replaced wholesale by the PDF layer's own files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/result.h"
#include "banking/text_item.h"

namespace quill {

struct PdfReading {
  std::string text;
  std::vector<TextItem> items;
  bool is_scan = false;
  bool is_locked = false;
};

Result<PdfReading> read_pdf(const std::string& path, const std::optional<std::string>& password);

}  // namespace quill
