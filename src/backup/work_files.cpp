// A backup's work files: private creation and clearing at start; see work_files.h.
#include "backup/work_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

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

}  // namespace

Status create_private_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(std::strerror(errno));
  // The creation mode passes through the umask; the file is the owner's alone either way.
  const int rc = ::fchmod(fd, 0600);
  const int err = errno;
  ::close(fd);
  if (rc != 0) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return fail(std::strerror(err));
  }
  return Status::Ok();
}

bool is_backup_work_file(std::string_view name) {
  return name == kUndoCopyWorkingName || is_database_copy(name, "backup-") || is_database_copy(name, "check-");
}

void clear_backup_work_files(const std::filesystem::path& data) {
  std::error_code ec;
  std::filesystem::directory_iterator it(data, ec);
  if (ec) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    if (!is_backup_work_file(name)) continue;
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
