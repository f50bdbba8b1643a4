// Serving the embedded web files: the lookup with its fallbacks, content
// types, and decoding of the stored Brotli streams.
#include "web/embedded_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill {
namespace {

// Brotli reads `size` as the room in `out` and writes back the bytes used, so the buffer starts at
// the worst-case bound and is trimmed afterwards. The check is an EXPECT because ASSERT macros
// need a function returning void.
std::vector<unsigned char> compress(const std::string& plain) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const uint8_t*>(plain.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// Owns the compressed bytes that its rows point into: `files` holds raw pointers into `streams`,
// so a table must outlive every use of its rows, and a copy's rows would still point at the
// original's bytes.
struct Table {
  std::vector<std::vector<unsigned char>> streams;
  std::vector<EmbeddedFile> files;
  Table(std::initializer_list<std::pair<const char*, std::string>> entries) {
    streams.reserve(entries.size());
    for (const auto& [path, plain] : entries) {
      // The stream is stored first, since the row takes its address and length from the stored
      // vector and not from a temporary.
      streams.push_back(compress(plain));
      files.push_back({path, streams.back().data(), streams.back().size()});
    }
  }
};

// Built on the first call and kept until the program ends, so the tests share one table and its
// pointers stay valid.
const Table& site() {
  static const Table t{{"/index.html", "<!doctype html><div id=\"root\"></div>"},
                       {"/assets/index-CMDBFSyJ.js", "console.log('entry');"},
                       {"/assets/index-CvHYiZef.css", "body{}"},
                       {"/about.html", "about page"},
                       {"/docs/index.html", "docs page"},
                       {"/vite.svg", "<svg/>"}};
  return t;
}

TEST(EmbeddedFiles, LookupFallsBackToThePage) {
  struct Case {
    const char* request;
    const char* key;
  };
  // "/docs" has no row of its own and no "/docs.html", so it ends at "/docs/index.html". "/ledger"
  // matches in none of these forms and gets the root page, as does a missing script.
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-CMDBFSyJ.js", "/assets/index-CMDBFSyJ.js"},
      {"assets/index-CMDBFSyJ.js", "/assets/index-CMDBFSyJ.js"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/ledger", "/index.html"},
      {"/assets/missing.js", "/index.html"},
      {"//", "/index.html"},
  };
  for (const Case& c : cases) {
    auto key = resolve_embedded_path(site().files, c.request);
    // Stops the test before an empty optional is dereferenced.
    ASSERT_TRUE(key.has_value()) << c.request;
    EXPECT_EQ(*key, c.key) << c.request;
  }
}

TEST(EmbeddedFiles, ServesDecompressedBytesWithTheirType) {
  auto entry = serve_embedded(site().files, "/assets/index-CMDBFSyJ.js");
  ASSERT_TRUE(entry.ok()) << entry.error();
  EXPECT_EQ(std::string(entry->body.begin(), entry->body.end()), "console.log('entry');");
  EXPECT_EQ(entry->content_type, "text/javascript");
  EXPECT_FALSE(entry->html);

  // No row matches this path, so the entry carries the path and type of the page found, not those
  // of the request.
  auto page = serve_embedded(site().files, "/screens/home");
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->path, "/index.html");
  EXPECT_EQ(page->content_type, "text/html");
  EXPECT_TRUE(page->html);
}

TEST(EmbeddedFiles, ContentTypesByExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  // The extension is matched without regard to case, and a dot in a directory name does not count
  // as one.
  const Case cases[] = {
      {"/index.html", "text/html"},
      {"/a/b.js", "text/javascript"},
      {"/a.mjs", "text/javascript"},
      {"/a.css", "text/css"},
      {"/a.svg", "image/svg+xml"},
      {"/a.PNG", "image/png"},
      {"/a.woff2", "font/woff2"},
      {"/a.json", "application/json"},
      {"/a.wasm", "application/wasm"},
      {"/noext", "application/octet-stream"},
      {"/a.unknown", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

TEST(EmbeddedFiles, WithoutThePageNothingIsFound) {
  Table t{{"/assets/a.js", "x"}};
  // The fallback needs an "/index.html" row; an exact match works without it.
  EXPECT_FALSE(resolve_embedded_path(t.files, "/").has_value());
  EXPECT_TRUE(resolve_embedded_path(t.files, "/assets/a.js").has_value());
  auto served = serve_embedded(t.files, "/other");
  ASSERT_FALSE(served.ok());
  EXPECT_EQ(served.error(), "not found");
}

TEST(EmbeddedFiles, DamagedStreamIsReportedNotServed) {
  std::vector<unsigned char> good = compress(std::string(1000, 'a'));
  std::vector<unsigned char> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<unsigned char> junk = {0xff, 0xff, 0xff, 0xff, 0x00, 0x01};
  // Decoding the whole stream first shows that the cut one fails for its missing half alone.
  EXPECT_TRUE(brotli_decode(good.data(), good.size()).ok());
  EXPECT_FALSE(brotli_decode(cut.data(), cut.size()).ok());
  EXPECT_FALSE(brotli_decode(junk.data(), junk.size()).ok());

  std::vector<EmbeddedFile> table = {{"/index.html", junk.data(), junk.size()}};
  auto served = serve_embedded(table, "/");
  ASSERT_FALSE(served.ok());
  // `rfind` from position 0 tests for a prefix, leaving the decoder's own detail after the colon
  // open.
  EXPECT_EQ(served.error().rfind("the embedded file /index.html is damaged: ", 0), 0u) << served.error();
}

TEST(EmbeddedFiles, LargeFileRoundTrips) {
  std::string plain;
  // The step is 15 modulo 26, giving "ape..." and repeating every 26 letters. The largest product,
  // 199999 * 7919 = 1583792081, still fits a 32-bit int. Such text packs tightly, so the output
  // far exceeds the stream length held in the row.
  for (int i = 0; i < 200000; ++i) plain += static_cast<char>('a' + (i * 7919) % 26);
  Table t{{"/index.html", plain}};
  auto served = serve_embedded(t.files, "/");
  ASSERT_TRUE(served.ok());
  EXPECT_EQ(std::string(served->body.begin(), served->body.end()), plain);
}

}  // namespace
}  // namespace quill
