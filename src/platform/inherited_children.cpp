// The children a program image inherits from the one it replaced; see inherited_children.h.
#include "platform/inherited_children.h"

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

namespace quill {
namespace {

// The parent named by the text of /proc/<pid>/stat: the field after the state,
// which follows the command's name in parentheses (a name may hold either).
bool parent_of(const std::string& stat, pid_t& parent) {
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 4 >= stat.size()) return false;
  const char* first = stat.data() + close + 4;  // past ") S "
  const char* last = stat.data() + stat.size();
  return std::from_chars(first, last, parent).ec == std::errc{};
}

}  // namespace

std::vector<pid_t> child_processes() {
  std::vector<pid_t> children;
  const pid_t self = ::getpid();
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    pid_t pid = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{}) continue;
    std::ifstream in(it->path() / "stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    pid_t parent = 0;
    // A process that ended between the listing and the reading is no one's child.
    if (parent_of(stat, parent) && parent == self) children.push_back(pid);
  }
  return children;
}

void reap_inherited_children() {
  for (const pid_t child : child_processes()) {
    std::thread([child] {
      pthread_setname_np(pthread_self(), "quill-reap");
      while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
}

}  // namespace quill
