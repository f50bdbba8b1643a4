// Recursive inotify watch: see inotify_watch.h.
#include "platform/inotify_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/system_error.h"

namespace quill {
namespace fs = std::filesystem;
namespace {

// Reads, opens and closes are not asked for: they would only be dropped as
// access events. IN_CLOSE_WRITE marks the end of a save, a change of content.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                           IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool hidden(const fs::path& name) {
  const std::string s = name.string();
  return !s.empty() && s[0] == '.';
}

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
  UniqueFd stop(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (stop.get() < 0) return system_failure(errno);
  return std::unique_ptr<RecursiveWatch>(new RecursiveWatch(std::move(in), std::move(stop)));
}

Status RecursiveWatch::watch(const fs::path& root) {
  int wd = ::inotify_add_watch(inotify_fd_.get(), root.c_str(), kMask);
  if (wd < 0) return system_failure(errno);
  root_ = root;
  folders_[wd] = root;
  std::error_code ec;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (hidden(it->path().filename())) continue;
    std::error_code sec;
    if (it->is_directory(sec) && !it->is_symlink(sec)) add_tree(it->path());
  }
  return Status::Ok();
}

void RecursiveWatch::add_tree(const fs::path& folder) {
  int wd = ::inotify_add_watch(inotify_fd_.get(), folder.c_str(), kMask | IN_DONT_FOLLOW);
  if (wd < 0) return;  // gone meanwhile, or not a folder after all
  folders_[wd] = folder;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (hidden(it->path().filename())) continue;
    std::error_code sec;
    if (it->is_directory(sec) && !it->is_symlink(sec)) add_tree(it->path());
  }
}

void RecursiveWatch::stop() {
  const uint64_t one = 1;
  (void)!::write(stop_fd_.get(), &one, sizeof one);
}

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
      at += sizeof(inotify_event) + ev->len;
      if (ev->mask & IN_Q_OVERFLOW) {
        out.push_back(WatchMessage{true, WatchKind::Other, {}, "too many changes at once; some were not seen"});
        // Folders made while events were lost have no watch yet.
        if (!root_.empty()) add_tree(root_);
        continue;
      }
      auto folder = folders_.find(ev->wd);
      if (folder == folders_.end()) continue;
      if (ev->mask & IN_IGNORED) {
        folders_.erase(folder);
        continue;
      }
      fs::path path = folder->second;
      if (ev->len > 0 && ev->name[0] != '\0') path /= ev->name;
      if ((ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO)) && !hidden(path.filename())) add_tree(path);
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
    if (batch.stopped || !batch.messages.empty()) return batch;
    if (r == 0 && deadline && std::chrono::steady_clock::now() >= *deadline) {
      batch.timed_out = true;
      return batch;
    }
  }
}

}  // namespace quill
