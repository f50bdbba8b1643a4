// A recursive watch of one folder on inotify. inotify watches one folder at a
// time, so the watch adds one for every sub-folder it finds at the start and
// for every sub-folder that appears (created or moved in) later. Folders whose
// names begin with "." are never watched. A kernel queue overflow is reported
// as an error message, after which the tree is scanned again for new folders.
// Each folder is reached from the root one open_folder_step at a time and
// watched through its open descriptor, so a folder swapped for a link on the
// way is neither entered nor watched.
//
// Thread safety: wait() is called by one thread (the watch thread); stop() may
// be called from any thread and makes a waiting or later wait() return stopped.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"

namespace quill {

// What one change is.
enum class WatchKind { Any, Access, Create, Modify, Remove, Other };

struct WatchMessage {
  bool is_error = false;
  WatchKind kind = WatchKind::Any;
  std::vector<std::filesystem::path> paths;  // full paths (events)
  std::string error;                         // display text (errors)
};

class RecursiveWatch {
 public:
  // Failure: the system's error text.
  static Result<std::unique_ptr<RecursiveWatch>> create();
  ~RecursiveWatch() = default;
  RecursiveWatch(const RecursiveWatch&) = delete;
  RecursiveWatch& operator=(const RecursiveWatch&) = delete;

  // Watches `root` and every folder below it. Failure: the system's error text
  // for the root itself (sub-folders that vanish meanwhile are passed over).
  Status watch(const std::filesystem::path& root);

  struct Batch {
    std::vector<WatchMessage> messages;
    bool stopped = false;    // stop() was called
    bool timed_out = false;  // the deadline passed with nothing to read
  };
  // Waits until messages arrive, stop() is called, or `deadline` passes (no
  // deadline: wait without limit). Never polls.
  Batch wait(std::optional<std::chrono::steady_clock::time_point> deadline);

  void stop();

 private:
  RecursiveWatch(UniqueFd inotify_fd, UniqueFd stop_fd)
      : inotify_fd_(std::move(inotify_fd)), stop_fd_(std::move(stop_fd)) {}
  // The open folder at `folder` (below the root), reached from the root.
  UniqueFd open_from_root(const std::filesystem::path& folder) const;
  // Watches every folder below `folder`, which is watched already.
  void add_below(const std::filesystem::path& folder);
  // Watches the folder `name` of the open folder `parent` (its path `folder`)
  // and every folder below it.
  void add_tree(int parent, const std::string& name, const std::filesystem::path& folder);
  // Watches every folder below the open folder `fd` (its path `folder`).
  void add_subfolders(int fd, const std::filesystem::path& folder);
  void read_events(std::vector<WatchMessage>& out);

  // Constant after construction.
  const UniqueFd inotify_fd_;
  const UniqueFd stop_fd_;
  // Touched only by the thread calling watch() and then wait().
  std::filesystem::path root_;
  std::unordered_map<int, std::filesystem::path> folders_;  // watch descriptor -> folder
};

}  // namespace quill
