// The web interface's files carried in the executable and looked up by path; see embedded_files.h. Apart from the
// window, so the lookup is tested without one.
#include "web/embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <optional>

namespace quill {
namespace {

// Walks the table in order, so the first entry wins if a path stands twice. The pointer leads into
// the caller's table, not to a copy.
const EmbeddedFile* find(std::span<const EmbeddedFile> table, const std::string& key) {
  for (const EmbeddedFile& f : table) {
    if (f.path == key) return &f;
  }
  return nullptr;
}

// The size check comes first: without it the unsigned subtraction would wrap for a text shorter
// than `tail`.
bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// One slash is taken off each end, so "/docs/" becomes "docs" and is tried as "/docs",
// "/docs.html", "/docs/index.html", then "/index.html". A lone "/" is emptied by the first strip,
// which is why the second asks again whether anything is left.
std::optional<std::string> resolve_embedded_path(std::span<const EmbeddedFile> table, std::string_view path) {
  std::string_view p = path;
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  if (!p.empty() && p.front() == '/') p.remove_prefix(1);
  const std::string name = p.empty() ? std::string("index.html") : std::string(p);
  for (const std::string& candidate :
       {"/" + name, "/" + name + ".html", "/" + name + "/index.html", std::string("/index.html")}) {
    if (find(table, candidate) != nullptr) return candidate;
  }
  return std::nullopt;
}

Result<ServedFile> serve_embedded(std::span<const EmbeddedFile> table, std::string_view path) {
  auto key = resolve_embedded_path(table, path);
  if (!key) return fail("not found");
  // Not null: the key was just found in this same table.
  const EmbeddedFile* file = find(table, *key);
  auto body = brotli_decode(file->data, file->size);
  if (!body.ok()) return fail("the embedded file " + *key + " is damaged: " + body.error(), body.code());
  ServedFile served;
  served.path = *key;
  served.body = std::move(*body);
  // Typed by the key that answered, not the path asked for: "/settings" falling back to
  // "/index.html" goes out as text/html.
  served.content_type = std::string(content_type_for(*key));
  served.html = ends_with(*key, ".html");
  return served;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},    {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},      {".json", "application/json"}, {".map", "application/json"},
      {".svg", "image/svg+xml"}, {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},   {".gif", "image/gif"},         {".webp", "image/webp"},
      {".ico", "image/x-icon"},  {".woff", "font/woff"},        {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},      {".otf", "font/otf"},          {".wasm", "application/wasm"},
      {".txt", "text/plain"},
  };
  // The dot is looked for after the last slash only, so "/v1.2/readme" has no extension. The last
  // dot counts: "app.js.map" is typed by ".map".
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(name.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [e, type] : kTypes) {
    if (ext == e) return type;
  }
  return "application/octet-stream";
}

Result<std::vector<unsigned char>> brotli_decode(const unsigned char* data, size_t size) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return fail("the decoder could not start");
  std::vector<unsigned char> out;
  unsigned char buffer[1 << 16];
  size_t available_in = size;
  const uint8_t* next_in = data;
  BrotliDecoderResult rc = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // The whole input is given at once and the output is taken 64 KiB at a time: 150,000 decoded
  // bytes need at least three rounds. Asking for more input can therefore only mean a stream cut
  // short.
  while (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t available_out = sizeof(buffer);
    uint8_t* next_out = buffer;
    rc = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.insert(out.end(), buffer, next_out);
  }
  // The reason is copied out before the state is destroyed, since the error code is read from it;
  // success and failure then share one cleanup.
  std::string error;
  if (rc == BROTLI_DECODER_RESULT_ERROR) {
    error = BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state));
  } else if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
    error = "the stream ends early";
  } else if (available_in != 0) {
    error = "bytes follow the end of the stream";
  }
  BrotliDecoderDestroyInstance(state);
  if (!error.empty()) return fail(error);
  return out;
}

}  // namespace quill
