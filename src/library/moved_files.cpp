// Re-linking moved documents by content hash: see moved_files.h.
#include "library/moved_files.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/time_text.h"
#include "db/action_log.h"
#include "library/record_change.h"

namespace quill {
namespace {

// Loads every document row, fills in missing content hashes for files the walk found, then pairs
// documents whose file is gone with walked files that no document names, by equal hash. The first
// pass serves later listings: a document without a stored hash cannot be recognised once its file
// has moved. Later passes keep pointers into the loaded records, which must therefore not grow or
// be reordered. A file that cannot be resolved or hashed is skipped.
struct DocRecord {
  std::string id;
  std::string path;
  std::optional<std::string> hash;
  bool live = false;
  bool expects_file = false;
};

}  // namespace

Result<int64_t> match_moved_documents(Connection& conn, const GrantedFolder& folder,
                                      const std::vector<LibraryFile>& walked,
                                      const std::vector<WalkTrouble>& troubles) {
  std::vector<DocRecord> records;
  {
    auto stmt =
        conn.prepare("SELECT id, path, content_hash, deleted_at IS NULL, file_deleted_at IS NULL FROM documents");
    if (!stmt.ok()) return stmt.failure();
    for (;;) {
      auto step = stmt->step();
      if (!step.ok()) return step.failure();
      if (!*step) break;
      DocRecord r;
      r.id = stmt->column_text(0);
      r.path = stmt->column_text(1);
      r.hash = stmt->column_optional_text(2);
      // An empty hash counts as none, so it is computed afresh below and two such documents never
      // share a key.
      if (r.hash && r.hash->empty()) r.hash.reset();
      r.live = stmt->column_int64(3) != 0;
      r.expects_file = stmt->column_int64(4) != 0;
      records.push_back(std::move(r));
    }
  }
  std::unordered_set<std::string> walked_paths;
  walked_paths.reserve(walked.size());
  for (const auto& f : walked) walked_paths.insert(f.path);

  {
    // The hashes of a first listing are stored in one transaction: one commit
    // instead of one per document (a library of 10,000 files would otherwise
    // wait for 10,000 syncs). A failure loses only hashes, computed again later.
    auto batch = Transaction::begin(conn);
    if (!batch.ok()) return batch.failure();
    std::vector<std::pair<DocRecord*, std::string>> filled;
    for (DocRecord& r : records) {
      if (!r.live || !r.expects_file || r.hash || walked_paths.count(r.path) == 0) continue;
      auto resolved = resolve_in_folder(folder, r.path);
      if (!resolved.ok()) continue;
      auto hash = library_file_hash(folder, *resolved);
      if (!hash.ok()) continue;
      auto updated = conn.execute("UPDATE documents SET content_hash = ?2 WHERE id = ?1", {r.id, *hash});
      if (!updated.ok()) return updated.failure();
      filled.emplace_back(&r, *hash);
    }
    if (Status s = batch->commit(); !s.ok()) return s.failure();
    for (auto& [record, hash] : filled) record->hash = std::move(hash);
  }

  std::vector<const DocRecord*> missing;
  // A path under a trouble may still have its file, so it is not taken as gone.
  for (const DocRecord& r : records)
    if (r.live && r.expects_file && r.hash && walked_paths.count(r.path) == 0 && !under_trouble(troubles, r.path))
      missing.push_back(&r);
  // Ends before the costly part: the next pass reads each new file in full to hash it.
  if (missing.empty()) return int64_t{0};

  std::unordered_set<std::string> known;
  known.reserve(records.size());
  // Deleted documents count too, since the query has no filter, so a file at the path of one is
  // not offered as a new home.
  for (const DocRecord& r : records) known.insert(r.path);
  std::unordered_map<std::string, std::vector<std::string>> new_by_hash;
  for (const LibraryFile& f : walked) {
    if (known.count(f.path) > 0) continue;
    auto resolved = resolve_in_folder(folder, f.path);
    if (!resolved.ok()) continue;
    auto hash = library_file_hash(folder, *resolved);
    if (!hash.ok()) continue;
    new_by_hash[*hash].push_back(f.path);
  }
  std::unordered_map<std::string, int> missing_by_hash;
  for (const DocRecord* r : missing) ++missing_by_hash[*r->hash];

  int64_t relinked = 0;
  for (const DocRecord* r : missing) {
    auto found = new_by_hash.find(*r->hash);
    // With x/a.md as the only new file under a hash and a count of 1, the document moves there; a
    // count of 2 leaves both documents where they are.
    if (found == new_by_hash.end() || found->second.size() != 1 || missing_by_hash[*r->hash] != 1) continue;
    const std::string& new_path = found->second.front();
    // The callback returns nothing, so this carries a failed UPDATE out of it and keeps the log
    // row from being written.
    Status moved;
    const bool stands = record_change(conn, "moving " + r->path, [&] {
      auto updated = conn.execute("UPDATE documents SET path = ?3, updated_at = ?4 WHERE id = ?1 AND path = ?2",
                                  {r->id, r->path, new_path, now_text()});
      if (!updated.ok()) moved = updated.failure();
      if (moved.ok())
        log_action(conn, ActionKind::Rename, new_path, "moved or renamed outside Quillomere, from " + r->path);
    });
    if (!moved.ok()) return moved.failure();
    if (stands) ++relinked;
  }
  return relinked;
}

}  // namespace quill
