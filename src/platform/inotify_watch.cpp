// Recursive inotify watch: see inotify_watch.h.
#include "platform/inotify_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/folder_step.h"
#include "base/system_error.h"

namespace quill {
namespace fs = std::filesystem;
namespace {

// Reads, opens and closes are not asked for: they would only be dropped as
// access events. IN_CLOSE_WRITE marks the end of a save, a change of content.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                           IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// An empty name counts as not hidden, so the index below is reached only when a first character
// exists.
bool hidden(const std::string& name) {
  return !name.empty() && name[0] == '.';
}

// The groups are tested in order and the first match names the change; flags outside them, such as
// IN_ISDIR, have no effect. A rename inside the tree arrives as two events: IN_MOVED_FROM makes
// the old path a Remove and IN_MOVED_TO makes the new one a Create.
WatchKind kind_of(uint32_t mask) {
  if (mask & (IN_CREATE | IN_MOVED_TO)) return WatchKind::Create;
  if (mask & (IN_DELETE | IN_DELETE_SELF | IN_MOVED_FROM | IN_MOVE_SELF)) return WatchKind::Remove;
  if (mask & (IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE)) return WatchKind::Modify;
  if (mask & (IN_ACCESS | IN_OPEN | IN_CLOSE_NOWRITE)) return WatchKind::Access;
  return WatchKind::Other;
}

}  // namespace

Result<std::unique_ptr<RecursiveWatch>> RecursiveWatch::create() {
  UniqueFd in(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (in.get() < 0) return system_failure(errno);
  // If this second descriptor cannot be made, the return closes the inotify one through its
  // UniqueFd.
  UniqueFd stop(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (stop.get() < 0) return system_failure(errno);
  return std::unique_ptr<RecursiveWatch>(new RecursiveWatch(std::move(in), std::move(stop)));
}

// The root's own watch comes first, so a folder made while the scan below runs is either found by
// the scan or reported as an event. root_ must be set before add_below, because open_from_root
// starts from it.
Status RecursiveWatch::watch(const fs::path& root) {
  int wd = ::inotify_add_watch(inotify_fd_.get(), root.c_str(), kMask);
  if (wd < 0) return system_failure(errno);
  root_ = root;
  folders_[wd] = root;
  add_below(root);
  return Status::Ok();
}

UniqueFd RecursiveWatch::open_from_root(const fs::path& folder) const {
  // One open_folder_step at a time from the root, so a folder on the way
  // swapped for a link is not entered.
  UniqueFd at(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // For the root itself the relative path is ".", which is skipped, so the root's own descriptor
  // is returned. For root /a and folder /a/b/c the steps are b, then c. A step that fails leaves a
  // negative descriptor, which ends the loop and is what callers test for.
  for (const fs::path& part : folder.lexically_relative(root_)) {
    if (at.get() < 0) break;
    if (part != ".") at = open_folder_step(at.get(), part.string());
  }
  return at;
}

void RecursiveWatch::add_below(const fs::path& folder) {
  UniqueFd at = open_from_root(folder);
  if (at.get() < 0) return;  // gone meanwhile
  add_subfolders(at.get(), folder);
}

// Works with add_tree as a recursion: this lists one open folder, add_tree opens and watches each
// visible sub-folder and calls back here. A folder that cannot be listed keeps its own watch, but
// nothing below it is added.
void RecursiveWatch::add_subfolders(int fd, const fs::path& folder) {
  auto entries = folder_entries(fd);
  if (!entries.ok()) return;
  for (const FolderEntry& entry : *entries) {
    if (entry.kind == FolderEntryKind::folder && !hidden(entry.name)) add_tree(fd, entry.name, folder / entry.name);
  }
}

void RecursiveWatch::add_tree(int parent, const std::string& name, const fs::path& folder) {
  UniqueFd at = open_folder_step(parent, name);
  if (at.get() < 0) return;  // gone meanwhile, or a link since it was listed
  // The watch goes on the folder just opened (its descriptor's name under
  // /proc), not on a path that could lead elsewhere by now.
  const std::string opened = "/proc/self/fd/" + std::to_string(at.get());
  // inotify identifies a watch by the folder, not by the path used, so adding one that is already
  // watched returns the same descriptor. The assignment below then replaces its path, which is how
  // a folder moved within the tree gets its new name. The watch outlasts the descriptor closed on
  // return.
  const int wd = ::inotify_add_watch(inotify_fd_.get(), opened.c_str(), kMask);
  if (wd < 0) return;
  folders_[wd] = folder;
  add_subfolders(at.get(), folder);
}

// Nothing reads the eventfd's counter back, so it stays readable and every later wait() returns
// stopped as well.
void RecursiveWatch::stop() {
  const uint64_t one = 1;
  (void)!::write(stop_fd_.get(), &one, sizeof one);
}

// Drains the queue until the non-blocking read answers EAGAIN, which is the normal end and adds no
// message. Any other read error becomes one error message.
void RecursiveWatch::read_events(std::vector<WatchMessage>& out) {
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(inotify_fd_.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) out.push_back(WatchMessage{true, WatchKind::Other, {}, errno_text(errno)});
      return;
    }
    for (char* at = buffer; at < buffer + n;) {
      auto* ev = reinterpret_cast<inotify_event*>(at);
      // Records vary in length: the header is followed by len bytes of name, padded with zeros.
      // With a 16-byte header and len 16, the next record starts 32 bytes on.
      at += sizeof(inotify_event) + ev->len;
      // Must be tested before the lookup, since an overflow record belongs to no watch and would
      // be dropped there. The new scan also passes folders already watched, which merely keep
      // their descriptors.
      if (ev->mask & IN_Q_OVERFLOW) {
        out.push_back(WatchMessage{true, WatchKind::Other, {}, "too many changes at once; some were not seen"});
        // Folders made while events were lost have no watch yet.
        if (!root_.empty()) add_below(root_);
        continue;
      }
      auto folder = folders_.find(ev->wd);
      if (folder == folders_.end()) continue;
      // The kernel sends this as the last event of a watch that has ended, so the entry is dropped
      // and no message goes out.
      if (ev->mask & IN_IGNORED) {
        folders_.erase(folder);
        continue;
      }
      fs::path path = folder->second;
      // An event about the watched folder itself carries no name, so its path stays the folder's.
      if (ev->len > 0 && ev->name[0] != '\0') path /= ev->name;
      // A new folder may already hold others by now, so its whole subtree is added. A hidden one
      // gets no watch, yet its creation is still reported below.
      if ((ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO)) && !hidden(path.filename().string())) {
        if (UniqueFd parent = open_from_root(folder->second); parent.get() >= 0)
          add_tree(parent.get(), path.filename().string(), path);
      }
      out.push_back(WatchMessage{false, kind_of(ev->mask), {path}, {}});
    }
  }
}

RecursiveWatch::Batch RecursiveWatch::wait(std::optional<std::chrono::steady_clock::time_point> deadline) {
  Batch batch;
  for (;;) {
    int timeout = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      // The cast cuts off the fraction, so one is added to keep poll from returning just before
      // the deadline: 2.4 ms left gives 3.
      timeout = left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
    }
    pollfd fds[2] = {{inotify_fd_.get(), POLLIN, 0}, {stop_fd_.get(), POLLIN, 0}};
    int r = ::poll(fds, 2, timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      batch.messages.push_back(WatchMessage{true, WatchKind::Other, {}, errno_text(errno)});
      return batch;
    }
    if (fds[1].revents & POLLIN) batch.stopped = true;
    if (fds[0].revents & POLLIN) read_events(batch.messages);
    // A stop and the changes read in the same round are returned together. If the read gave no
    // message, for instance only ended watches, the loop waits again for what is left until the
    // same deadline.
    if (batch.stopped || !batch.messages.empty()) return batch;
    if (r == 0 && deadline && std::chrono::steady_clock::now() >= *deadline) {
      batch.timed_out = true;
      return batch;
    }
  }
}

}  // namespace quill
