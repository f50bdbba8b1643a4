// The web interface's files, carried inside the executable as one Brotli
// stream each and served to the window by URL path. The lookup falls back from
// the path to path + ".html", path + "/index.html" and finally "index.html", so
// every unknown path of a single-page interface ends at the page.
//
// Thread safety: the table is read-only; every function may run on any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quill {

// One stored file: its URL path ("/index.html") and its compressed bytes.
struct EmbeddedFile {
  std::string_view path;
  const unsigned char* data;
  size_t size;
};

// What one request is answered with.
struct ServedFile {
  std::string path;  // the table key that answered
  std::vector<unsigned char> body;
  std::string content_type;
  bool html = false;  // HTML answers carry the security policy
};

// The table key a request path resolves to, or nothing when even "/index.html"
// is missing from `table`.
std::optional<std::string> resolve_embedded_path(std::span<const EmbeddedFile> table, std::string_view path);

// Resolves `path` and decompresses its entry. Failure: "not found", or a
// stream that does not decompress (a fault of the build, reported as text).
Result<ServedFile> serve_embedded(std::span<const EmbeddedFile> table, std::string_view path);

// The content type for a file name's extension ("text/html", "text/javascript", …).
std::string_view content_type_for(std::string_view path);

// One whole Brotli stream, decoded. Failure: why it does not decode.
Result<std::vector<unsigned char>> brotli_decode(const unsigned char* data, size_t size);

}  // namespace quill
