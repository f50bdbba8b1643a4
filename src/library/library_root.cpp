// The library root, `config.json` and the four root commands: see library_root.h.
#include "library/library_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <system_error>

#include "app/change_events.h"
#include "app/dispatcher.h"
#include "base/folder_step.h"
#include "base/nul_name.h"
#include "base/system_error.h"
#include "db/action_log.h"
#include "library/file_ops.h"
#include "library/folder_fd.h"
#include "library/watcher.h"
#include "platform/durable_file.h"
#include "vault/vault_file.h"

namespace quill {
namespace fs = std::filesystem;
namespace {

Status make_folder(const fs::path& path) {
  if (holds_nul(path.native())) return fail(kNulInNameSentence);
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return system_failure(ec);
  return Status::Ok();
}

// True when nothing is at `path`; a path the system cannot look at is not
// missing, so creating it later answers the system's own text.
bool is_missing(const fs::path& path) {
  std::error_code ec;
  return !fs::exists(path, ec) && !ec;
}

// The canonical form of a root for comparisons; the path itself when it has none.
fs::path comparable(const fs::path& path) {
  auto c = canonical_path(path);
  return c.ok() ? *c : path.lexically_normal();
}

}  // namespace

Result<fs::path> library_config_path(App& app) {
  auto dir = app.platform().app_data_dir();
  if (!dir.ok()) return dir.failure();
  if (Status s = make_folder(*dir); !s.ok()) return s.failure();
  return *dir / "config.json";
}

Result<std::optional<fs::path>> read_config(App& app) {
  auto path = library_config_path(app);
  if (!path.ok()) return path.failure();
  return read_config_file(*path);
}

Result<std::optional<fs::path>> read_config_file(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::optional<fs::path>();
  auto text = read_whole_file(path);
  if (!text.ok()) return text.failure();
  std::string duplicate;
  std::set<std::string> seen;
  nlohmann::json parsed;
  try {
    // The reader keeps the last of two equal keys; a second "root" is refused instead.
    parsed = nlohmann::json::parse(*text, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& value) {
      if (event == nlohmann::json::parse_event_t::key && depth == 1 && value.is_string()) {
        const auto& key = value.get_ref<const std::string&>();
        if (!seen.insert(key).second && key == "root" && duplicate.empty()) duplicate = key;
      }
      return true;
    });
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  if (!duplicate.empty()) return fail("duplicate field `root`");
  if (!parsed.is_object()) return fail(invalid_type_reason(parsed, "struct Config"));
  auto root = parsed.find("root");
  if (root == parsed.end() || root->is_null()) return std::optional<fs::path>();
  if (!root->is_string()) return fail(invalid_type_reason(*root, "a string"));
  return std::optional<fs::path>(fs::path(root->get<std::string>()));
}

Status write_config(App& app, const std::optional<fs::path>& root) {
  auto path = library_config_path(app);
  if (!path.ok()) return path.failure();
  std::string text;
  try {
    nlohmann::ordered_json j;
    if (root) {
      j["root"] = root->string();
    } else {
      j["root"] = nullptr;
    }
    text = j.dump(2);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  return write_file_durably(*path, text);
}

Result<fs::path> default_library_root(App& app) {
  if (auto docs = app.platform().documents_dir(); docs.ok()) return *docs / "Quillomere";
  if (auto home = app.platform().home_dir(); home.ok()) return *home / "Quillomere";
  return fail("unknown path");
}

namespace {

// The configured root, else the default root when it is there; nothing when
// no root is configured and the default folder is not there. A configured
// root that is missing fails with `missing_library_sentence`.
Result<std::optional<fs::path>> chosen_root(App& app) {
  auto configured = read_config(app);
  if (!configured.ok()) return configured.failure();
  if (*configured) {
    if (is_missing(**configured)) return fail(missing_library_sentence(**configured));
    return *configured;
  }
  auto fallback = default_library_root(app);
  if (!fallback.ok()) return fallback.failure();
  if (is_missing(*fallback)) return std::optional<fs::path>();
  return std::optional<fs::path>(std::move(*fallback));
}

}  // namespace

Result<fs::path> library_root_path(App& app) {
  auto root = chosen_root(app);
  if (!root.ok()) return root.failure();
  if (!*root) return fail(kNoLibrarySentence, ErrorCode::not_found);
  return std::move(**root);
}

std::string missing_library_sentence(const fs::path& root) {
  return "Quillomere cannot find your library folder at " + root.string() + ".";
}

Result<GrantedFolder> library_folder(App& app) {
  auto root = library_root_path(app);
  if (!root.ok()) return root.failure();
  auto granted = grant_folder("library", *root);
  if (!granted.ok()) return granted.failure();
  return *granted;
}

Result<std::optional<GrantedFolder>> chosen_library_folder(App& app) {
  auto root = chosen_root(app);
  if (!root.ok()) return root.failure();
  if (!*root) return std::optional<GrantedFolder>();
  auto granted = grant_folder("library", **root);
  if (!granted.ok()) return granted.failure();
  return std::optional<GrantedFolder>(std::move(*granted));
}

bool holds_none_of_the_records(Database& db, const fs::path& root) {
  auto guard = with_database(db);
  if (!guard.ok()) return false;
  auto stmt =
      guard->connection().prepare("SELECT path FROM documents WHERE deleted_at IS NULL AND file_deleted_at IS NULL");
  if (!stmt.ok()) return false;
  bool named = false;
  for (;;) {
    auto step = stmt->step();
    // A records read that fails says nothing about the folder.
    if (!step.ok()) return false;
    if (!*step) break;
    const fs::path relative(stmt->column_text(0));
    // Only a path that stays below the root can be one of its files.
    if (relative.empty() || relative.is_absolute()) continue;
    bool climbs = false;
    for (const fs::path& part : relative) climbs = climbs || part == "..";
    if (climbs) continue;
    named = true;
    std::error_code ec;
    auto status = fs::symlink_status(root / relative, ec);
    if (!ec && fs::exists(status)) return false;
  }
  return named;
}

std::optional<std::string> cloud_provider_of(const fs::path& path) {
  for (const char* var : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && *value != '\0' && path_starts_with(path, fs::path(value))) return "OneDrive";
  }
  static const std::pair<const char*, const char*> kNames[] = {
      {"dropbox", "Dropbox"},     {"google drive", "Google Drive"}, {"googledrive", "Google Drive"},
      {"icloud", "iCloud Drive"}, {"nextcloud", "Nextcloud"},       {"pcloud", "pCloud"},
  };
  for (const fs::path& part : path) {
    std::string name = lossy_utf8(part.string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [sought, answer] : kNames)
      if (name.find(sought) != std::string::npos) return std::string(answer);
  }
  return std::nullopt;
}

namespace {

// Copies the entries of the open folder `from` into the open folder `to`,
// each sub-folder opened from its parent without following a link, so a
// folder of the library swapped for a link meanwhile is not copied from.
Status copy_folder(int from, int to) {
  auto entries = folder_entries(from);
  if (!entries.ok()) return entries.failure();
  for (const FolderEntry& entry : *entries) {
    const char* name = entry.name.c_str();
    if (entry.kind == FolderEntryKind::folder) {
      UniqueFd source = open_folder_step(from, entry.name);
      if (source.get() < 0) return system_failure(errno);
      UniqueFd target = open_folder_step(to, entry.name, 0777);
      if (target.get() < 0) return system_failure(errno);
      if (Status s = copy_folder(source.get(), target.get()); !s.ok()) return s;
    } else if (entry.kind == FolderEntryKind::link) {
      // A link is copied as the link: following a link to a folder or to
      // nowhere has no sound meaning, and a followed link could pull content
      // from outside the library into it.
      std::string target(PATH_MAX, '\0');
      const ssize_t n = ::readlinkat(from, name, target.data(), target.size());
      if (n < 0) return system_failure(errno);
      target.resize(static_cast<size_t>(n));
      if (::symlinkat(target.c_str(), to, name) != 0) return system_failure(errno);
    } else {
      auto source = open_regular_at(from, entry.name);
      if (!source.ok()) return source.failure();
      struct stat st {};
      if (::fstat(source->get(), &st) != 0) return system_failure(errno);
      UniqueFd copy(::openat(to, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (copy.get() < 0) return system_failure(errno);
      if (Status s = copy_fd(source->get(), copy.get()); !s.ok()) return s;
      // The copy keeps the permissions the file had.
      if (::fchmod(copy.get(), st.st_mode & 07777) != 0) return system_failure(errno);
      if (const int err = copy.close(); err != 0) return system_failure(err);
    }
  }
  return Status::Ok();
}

}  // namespace

Status copy_tree(const fs::path& source, const fs::path& destination) {
  if (Status s = make_folder(destination); !s.ok()) return s;
  UniqueFd from(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (from.get() < 0) return system_failure(errno);
  UniqueFd to(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (to.get() < 0) return system_failure(errno);
  return copy_folder(from.get(), to.get());
}

void to_json(nlohmann::ordered_json& j, const FirstRun& f) {
  j = nlohmann::ordered_json{{"chosen", f.chosen},   {"proposed", f.proposed}, {"cloud_provider", nullptr},
                             {"missing", f.missing}, {"records", f.records},   {"holds_none", f.holds_none}};
  if (f.cloud_provider) j["cloud_provider"] = *f.cloud_provider;
}

void to_json(nlohmann::ordered_json& j, const LibraryRoot& r) {
  j = nlohmann::ordered_json{{"path", r.path}, {"cloud_provider", nullptr}};
  if (r.cloud_provider) j["cloud_provider"] = *r.cloud_provider;
}

std::string unreadable_config_sentence(const fs::path& path, const std::string& why) {
  std::string reason = why;
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  return "Quillomere cannot read " + path.filename().string() + " in " + path.parent_path().string() +
         ", the file that says where your library folder is: " + reason +
         ". Mend that file, or remove it and try again: Quillomere will then ask for your library folder again. "
         "Your records, your library and the lock on your records stay as they are.";
}

namespace {

// Whether this computer already holds records: a vault (locked or not), or an
// open database in which something was ever done. The action log keeps a row
// of every import, edit and deletion for good, so a database that was used
// has one; a fresh database has neither a row there nor a document.
bool records_exist(App& app, Database& db) {
  if (auto folder = vault_folder(app); folder.ok() && vault_exists(*folder)) return true;
  auto guard = with_database(db);
  if (!guard.ok()) return false;
  auto any =
      guard->connection().query_int64("SELECT EXISTS (SELECT 1 FROM action_log) OR EXISTS (SELECT 1 FROM documents)");
  return any.ok() && *any != 0;
}

}  // namespace

Result<FirstRun> library_first_run(App& app, Database& db) {
  auto path = library_config_path(app);
  if (!path.ok()) return path.failure();
  // This is the question asked at every start: a file that cannot be read
  // would otherwise leave the window with the reader's text alone and no way on.
  auto configured = read_config_file(*path);
  if (!configured.ok()) return fail(unreadable_config_sentence(*path, configured.error()), configured.code());
  FirstRun out;
  fs::path proposed;
  if (*configured) {
    out.chosen = true;
    proposed = **configured;
    out.missing = is_missing(proposed);
  } else {
    auto fallback = default_library_root(app);
    if (!fallback.ok()) return fallback.failure();
    proposed = *fallback;
  }
  out.records = records_exist(app, db);
  // A missing folder is its own question; a folder there that holds none of
  // the records' files is asked about before anything is taken from it.
  out.holds_none = out.records && !out.missing && holds_none_of_the_records(db, proposed);
  out.proposed = proposed.string();
  out.cloud_provider = cloud_provider_of(proposed);
  return out;
}

void to_json(nlohmann::ordered_json& j, const RootCheck& c) {
  j = nlohmann::ordered_json{{"holds_none", c.holds_none}};
}

Result<RootCheck> library_check_root(Database& db, const std::string& path) {
  if (holds_nul(path)) return fail(kNulInNameSentence);
  return RootCheck{holds_none_of_the_records(db, fs::path(path))};
}

Result<LibraryRoot> library_root(App& app) {
  auto root = library_root_path(app);
  if (!root.ok()) return root.failure();
  return LibraryRoot{root->string(), cloud_provider_of(*root)};
}

Result<std::string> library_choose_root(App& app, Database& db, const std::string& path) {
  if (Status s = make_folder(path); !s.ok()) return s.failure();
  auto granted = grant_folder("library", path);
  if (!granted.ok()) return granted.failure();
  auto configured = read_config(app);
  if (!configured.ok()) return configured.failure();
  const fs::path& root = granted->root();
  if (Status s = write_config(app, root); !s.ok()) return s.failure();
  if (Status s = start_library_watcher(app, root); !s.ok())
    std::fprintf(stderr, "could not watch the chosen library: %s\n", s.error().c_str());
  if (auto guard = with_database(db); guard.ok())
    log_action(guard->connection(), ActionKind::Write, std::nullopt, "chose the library folder: " + root.string());
  emit_changed(app, {ChangeTopic::Files, ChangeTopic::Documents});
  return root.string();
}

Result<std::string> library_set_root(App& app, const std::string& new_root) {
  if (Status s = make_folder(new_root); !s.ok()) return s.failure();
  auto granted = grant_folder("library", new_root);
  if (!granted.ok()) return granted.failure();
  const fs::path& target = granted->root();
  auto current = library_root_path(app);
  if (!current.ok()) return current.failure();
  const fs::path old_root = comparable(*current);
  if (target == old_root) return target.string();
  // The copy would walk into its own destination, and removing the old root
  // afterwards would remove the new library with it.
  if (path_starts_with(target, old_root)) return fail(kInsideLibrarySentence);
  {
    std::error_code ec;
    fs::directory_iterator it(target, ec);
    if (ec) return system_failure(ec);
    if (it != fs::directory_iterator()) return fail(kNotEmptySentence);
  }
  if (Status s = copy_tree(old_root, target); !s.ok()) return s.failure();
  auto configured = read_config(app);
  if (!configured.ok()) return configured.failure();
  if (Status s = write_config(app, target); !s.ok()) return s.failure();
  std::error_code ignored;
  fs::remove_all(old_root, ignored);
  if (Status s = start_library_watcher(app, target); !s.ok()) std::fprintf(stderr, "%s\n", s.error().c_str());
  emit_changed(app, {ChangeTopic::Files, ChangeTopic::Documents});
  return target.string();
}

}  // namespace quill
