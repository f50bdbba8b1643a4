// Reading the library again after an update or when a file's bytes changed; see reread.h. Apart from the queue,
// which only reads what this decides to queue.
#include "documents/reread.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/build_config.h"
#include "db/database.h"
#include "documents/library_access.h"
#include "documents/reading_queue.h"
#include "library/listing.h"

namespace quill {
namespace {

void report(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}
void could_not(const std::string& why) {
  report("could not re-read after the update: " + why);
}

bool ends_with_pdf(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return tail == ".pdf";
}

}  // namespace

void reread_library_after_update(App& app) {
  reread_library_after_update_as(app, kAppVersion);
}

void reread_library_after_update_as(App& app, std::string_view version) {
  std::vector<std::string> paths;
  {
    auto guard = with_database(app.state<Database>());
    if (!guard.ok()) return could_not(guard.error());
    Connection& conn = guard->connection();
    auto stored = read_setting(conn, kLibraryReadByVersion);
    if (!stored.ok()) return could_not(stored.error());
    // Stored before anything is compared, so the check runs once per version
    // even when a later step fails.
    if (Status s = write_setting(conn, kLibraryReadByVersion, version); !s.ok()) return could_not(s.error());
    if (!stored->has_value() || **stored == version) return;
    auto stmt =
        conn.prepare("SELECT path FROM documents WHERE deleted_at IS NULL AND file_deleted_at IS NULL ORDER BY path");
    if (!stmt.ok()) return could_not("could not list documents to re-read: " + stmt.error());
    for (;;) {
      auto step = stmt->step();
      if (!step.ok()) return could_not("could not list documents to re-read: " + step.error());
      if (!*step) break;
      std::string path = stmt->column_text(0);
      if (ends_with_pdf(path)) paths.push_back(std::move(path));
    }
  }
  auto folder = documents_library_folder(app);
  if (!folder.ok()) return could_not(folder.error());
  std::vector<std::string> kept;
  for (auto& p : paths) {
    if (resolve_in_library(*folder, p).ok()) kept.push_back(std::move(p));
  }
  if (kept.empty()) return;
  if (auto queued = queue_add(app, kept); !queued.ok()) return could_not(queued.error());
  report("re-reading " + std::to_string(kept.size()) + " documents after an update");
}

std::vector<std::string> files_read_from_other_bytes(App& app,
                                                     std::unordered_map<std::string, FileIdentity>& verified) {
  std::vector<std::pair<std::string, std::string>> records;  // path, content hash
  {
    auto guard = with_database(app.state<Database>());
    if (!guard.ok()) return {};
    auto listed = guard->connection().each_row(
        "SELECT path, content_hash FROM documents WHERE deleted_at IS NULL AND file_deleted_at IS NULL "
        "AND content_hash IS NOT NULL AND content_hash <> '' ORDER BY path",
        {}, [&](const Statement& row) {
          std::string path = row.column_text(0);
          if (ends_with_pdf(path)) records.emplace_back(std::move(path), row.column_text(1));
        });
    if (!listed.ok()) {
      report("could not check the library's documents against their files: " + listed.error());
      return {};
    }
  }
  if (records.empty()) return {};
  // Taken once for the whole check: it runs after every burst of changes.
  auto folder = documents_library_folder(app);
  if (!folder.ok()) return {};
  std::vector<std::string> changed;
  for (auto& [path, stored] : records) {
    // The process is ending: the file hashed last is the last one; the rest
    // are compared at the next start.
    if (app.stop_token().stop_requested()) break;
    auto resolved = resolve_in_library(*folder, path);
    if (!resolved.ok()) continue;  // gone: the listing tells of it
    auto before = path_identity(*resolved);
    if (!before.ok()) continue;
    if (auto known = verified.find(path); known != verified.end() && known->second == *before) continue;
    auto hash = file_content_hash(*resolved);
    auto after = path_identity(*resolved);
    if (!hash.ok() || !after.ok() || *after != *before) continue;
    if (*hash == stored) {
      if (identity_settled(*before)) verified[path] = *before;
      continue;
    }
    verified.erase(path);
    changed.push_back(std::move(path));
  }
  return changed;
}

void documents_after_open(App& app) {
  reread_library_after_update(app);
  recheck_read_files(app);
}

}  // namespace quill
