// A backup's work files: private creation and clearing at start; see work_files.h.
#include "backup/work_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "backup/format.h"
#include "base/clock.h"
#include "base/sync.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "platform/durable_file.h"

namespace quill {
namespace {

std::atomic<BackupStepHook> g_step_hook{nullptr};

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower-case hex.
bool is_uuid_text(std::string_view s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

// "{prefix}{uuid}.db" with nothing or one of the engine's side-file suffixes after it.
bool is_database_copy(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return false;
  name.remove_prefix(prefix.size());
  if (name.size() < 39 || !is_uuid_text(name.substr(0, 36)) || name.substr(36, 3) != ".db") return false;
  const std::string_view rest = name.substr(39);
  return rest.empty() || rest == "-journal" || rest == "-wal" || rest == "-shm";
}

constexpr std::string_view kRecordPrefix = "unfinished-backup-";
constexpr std::string_view kExportRecordPrefix = "unfinished-export-";
constexpr std::string_view kRecordSuffix = ".where";
constexpr std::string_view kUndoCopyName = "before-restore.quilbackup";

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

std::string_view record_prefix(WorkKind kind) {
  return kind == WorkKind::Export ? kExportRecordPrefix : kRecordPrefix;
}

// The uuid of "unfinished-backup-{uuid}.where" (or "unfinished-export-"),
// and `kind` set to which, or nothing.
std::optional<std::string_view> record_uuid(std::string_view name, WorkKind* kind = nullptr) {
  for (WorkKind k : {WorkKind::Backup, WorkKind::Export}) {
    const std::string_view prefix = record_prefix(k);
    if (name.substr(0, prefix.size()) != prefix || !ends_with(name, kRecordSuffix)) continue;
    std::string_view uuid = name.substr(prefix.size(), name.size() - prefix.size() - kRecordSuffix.size());
    if (!is_uuid_text(uuid)) return std::nullopt;
    if (kind != nullptr) *kind = k;
    return uuid;
  }
  return std::nullopt;
}

// "before-restore.quilbackup.{uuid}.part", and the fixed name an earlier
// version gave it.
bool is_undo_copy_working_name(std::string_view name) {
  if (name.substr(0, kUndoCopyName.size()) != kUndoCopyName) return false;
  name.remove_prefix(kUndoCopyName.size());
  if (name == ".part") return true;
  return name.size() == 42 && name.front() == '.' && is_uuid_text(name.substr(1, 36)) && ends_with(name, ".part");
}

// What an earlier version added to the destination's whole name; its records
// may still name such a file.
std::string working_suffix(std::string_view uuid) {
  return "." + std::string(uuid) + ".part";
}

constexpr std::string_view kWorkingPrefix = ".quillomere-backup-";
constexpr std::string_view kExportWorkingPrefix = ".quillomere-export-";
constexpr std::string_view kWorkingSuffix = ".part";

// ".quillomere-backup-{uuid}.part": 60 bytes whatever the destination is
// called, so any name the file system takes for a backup can be written.
std::string working_name(std::string_view uuid, WorkKind kind = WorkKind::Backup) {
  return std::string(kind == WorkKind::Export ? kExportWorkingPrefix : kWorkingPrefix) + std::string(uuid) +
         std::string(kWorkingSuffix);
}

bool is_working_name(std::string_view name) {
  if (name.substr(0, kWorkingPrefix.size()) != kWorkingPrefix || !ends_with(name, kWorkingSuffix)) return false;
  name.remove_prefix(kWorkingPrefix.size());
  name.remove_suffix(kWorkingSuffix.size());
  return is_uuid_text(name);
}

// The record's whole content: the working file's path, then a NUL and the
// inode number of its folder when that could be read; written and forced to
// the disk, with its folder entry, before the working file exists.
Status write_record(const std::filesystem::path& record, const std::filesystem::path& working) {
  if (Status s = create_private_file(record); !s.ok()) return s;
  Status s = Status::Ok();
  if (UniqueFd fd(::open(record.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC)); fd.get() < 0) {
    const int err = errno;
    s = system_failure(err);
  } else {
    BufferedOutput out(fd.release());  // closes the file when it goes
    std::string text = working.native();
    struct stat folder {};
    if (::stat(working.parent_path().c_str(), &folder) == 0) {
      text += '\0';
      text += std::to_string(folder.st_ino);
    }
    s = out.write(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    if (s.ok()) s = out.flush();
    if (s.ok() && ::fsync(out.fd()) != 0) {
      const int err = errno;
      s = system_failure(err);
    }
  }
  if (s.ok()) s = sync_folder(record.parent_path());
  if (!s.ok()) ::unlink(record.c_str());
  return s;
}

// Removes the working file a record names, when the name is the one that
// record's start gave it and it is no folder; then the record. While the
// working file's folder cannot be reached (a removable drive that is not
// plugged in, a network folder that is down) the record stays, so a later
// start clears the file once the folder is back.
void clear_recorded(const std::filesystem::path& record, std::string_view uuid, WorkKind kind) {
  std::string where;
  if (const UniqueFd fd(::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)); fd.get() >= 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || where.size() > 65'536) break;
      where.append(buffer, static_cast<size_t>(n));
    }
  }
  // Records of earlier versions hold the path alone.
  std::optional<ino_t> folder_inode;
  if (const size_t nul = where.find('\0'); nul != std::string::npos) {
    const std::string number = where.substr(nul + 1);
    where.resize(nul);
    ino_t value = 0;
    const auto [end, err] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (err == std::errc() && end == number.data() + number.size()) folder_inode = value;
  }
  const std::filesystem::path working(where);
  const std::string name = working.filename().string();
  const bool own_name = kind == WorkKind::Export ? name == working_name(uuid, kind)
                                                 : name == working_name(uuid) || ends_with(name, working_suffix(uuid));
  if (working.is_absolute() && own_name) {
    struct stat st {};
    if (::lstat(working.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode) && ::unlink(working.c_str()) != 0 && errno != ENOENT) return;
    } else if (errno != ENOENT) {
      return;  // not seen: the next start looks again
    } else {
      struct stat folder {};
      if (::stat(working.parent_path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return;
      // Another folder at that path (the empty folder a drive is mounted on,
      // while the drive is out) has not seen the working file go.
      if (folder_inode && folder.st_ino != *folder_inode) return;
    }
  }
  ::unlink(record.c_str());
}

}  // namespace

Status UnfinishedBackup::start(const std::filesystem::path& destination, const std::filesystem::path& data,
                               int* destination_error) {
  discard();
  const std::string uuid = uuid_v4();
  std::error_code ec;
  const std::filesystem::path whole = std::filesystem::absolute(destination, ec);
  if (ec) return system_failure(ec);
  const std::filesystem::path working = whole.parent_path() / working_name(uuid, kind_);
  const std::filesystem::path record = data / (std::string(record_prefix(kind_)) + uuid + std::string(kRecordSuffix));
  if (Status s = write_record(record, working); !s.ok()) return s;
  if (Status s = create_private_file(working); !s.ok()) {
    if (destination_error != nullptr) *destination_error = errno;
    ::unlink(record.c_str());
    return s;
  }
  working_ = working;
  record_ = record;
  uuid_ = uuid;
  return Status::Ok();
}

void UnfinishedBackup::discard() {
  if (!working_.empty()) {
    ::unlink(working_.c_str());
    // The record goes only when the working file is seen gone.
    clear_recorded(record_, uuid_, kind_);
  }
  working_.clear();
  record_.clear();
}

bool UnfinishedBackup::working_gone() const {
  if (working_.empty()) return false;
  struct stat st {};
  if (::lstat(working_.c_str(), &st) == 0) return false;
  return errno != EACCES && errno != EPERM;
}

void UnfinishedBackup::finish() {
  if (!record_.empty()) ::unlink(record_.c_str());
  working_.clear();
  record_.clear();
}

Status create_private_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    const int err = errno;
    Failure why = system_failure(err);
    errno = err;  // for a caller that words the reason itself
    return why;
  }
  // The creation mode passes through the umask; the file is the owner's alone either way.
  const int rc = ::fchmod(fd.get(), 0600);
  const int err = errno;
  fd.reset();
  if (rc != 0) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return system_failure(err);
  }
  return Status::Ok();
}

bool is_backup_work_file(std::string_view name) {
  return is_working_name(name) || is_undo_copy_working_name(name) || record_uuid(name).has_value() ||
         is_database_copy(name, "backup-") || is_database_copy(name, "check-");
}

void clear_backup_work_files(const std::filesystem::path& data) {
  std::error_code ec;
  // The records first: each names a working file wherever its backup was written.
  std::vector<std::string> records;
  for (std::filesystem::directory_iterator it(data, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (record_uuid(name)) records.push_back(std::move(name));
  }
  for (const std::string& name : records) {
    WorkKind kind = WorkKind::Backup;
    const std::string_view uuid = *record_uuid(name, &kind);
    clear_recorded(data / name, uuid, kind);
  }
  std::filesystem::directory_iterator it(data, ec);
  if (ec) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    // A record still standing waits for its working file's folder to return.
    if (!is_backup_work_file(name) || record_uuid(name)) continue;
    std::error_code ignored;
    std::filesystem::remove(it->path(), ignored);
  }
}

void install_backup_startup(StartupHooks& hooks) {
  hooks.clear_backup_work_files = [](App& app) {
    // The folder is looked for, never created, here: without one there is nothing to clear.
    auto data = app.platform().app_data_dir();
    if (data.ok()) clear_backup_work_files(*data);
  };
}

void TEST_set_backup_step_hook(BackupStepHook hook) {
  g_step_hook.store(hook);
}

void backup_step(std::string_view step) {
  if (BackupStepHook hook = g_step_hook.load()) hook(step);
}

}  // namespace quill
