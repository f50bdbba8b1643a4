// Until the library folder's own services are merged in, the root is the
// default one (the Documents folder's "Quillomere"), created when missing.
#include "documents/library_access.h"

#include <system_error>

namespace quill {

Result<std::filesystem::path> documents_library_root(App& app) {
  auto docs = app.platform().documents_dir();
  if (!docs.ok()) return docs.failure();
  std::error_code ec;
  const auto root = *docs / "Quillomere";
  std::filesystem::create_directories(root, ec);
  if (ec) return fail("filesystem error: " + ec.message());
  auto canonical = std::filesystem::canonical(root, ec);
  if (ec) return fail("filesystem error: " + ec.message());
  return canonical;
}

Result<std::filesystem::path> resolve_in_library(App& app, std::string_view path) {
  auto root = documents_library_root(app);
  if (!root.ok()) return root.failure();
  std::filesystem::path given(path);
  const auto joined = given.is_absolute() ? given : *root / given;
  std::error_code ec;
  if (!std::filesystem::exists(joined, ec)) {
    if (ec) return fail("filesystem error: " + ec.message());
    return fail("path does not exist");
  }
  auto canonical = std::filesystem::canonical(joined, ec);
  if (ec) return fail("filesystem error: " + ec.message());
  auto rel = canonical.lexically_relative(*root);
  if (rel.empty() || *rel.begin() == "..") return fail("path is outside the granted folder");
  return canonical;
}

}  // namespace quill
