// Fuzz target of the statement reader: positioned items decoded from the
// input (text, position, width, page) go through read_statement. The verdict
// must come back without a crash, whatever the positions (NaN and infinities
// included) and texts are.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "banking/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<quill::TextItem> items;
  size_t pos = 0;
  // Each item: 1 byte text length, 3 floats, 1 byte page, then the text.
  while (pos + 14 <= size && items.size() < 4000) {
    size_t len = data[pos];
    quill::TextItem it;
    std::memcpy(&it.x, data + pos + 1, 4);
    std::memcpy(&it.y, data + pos + 5, 4);
    std::memcpy(&it.width, data + pos + 9, 4);
    it.page = data[pos + 13] % 8 + 1;
    pos += 14;
    len = std::min(len, size - pos);
    it.text.assign(reinterpret_cast<const char*>(data + pos), len);
    pos += len;
    items.push_back(std::move(it));
  }
  (void)quill::read_statement(items);
  return 0;
}
