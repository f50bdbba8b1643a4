// What the kill-at-a-step tests of backups and restores share: a step hook
// that records each step's name and kills the process with SIGKILL at the
// n-th, and the library's files by path (the staging folder left out) to
// compare the states a start may leave.
#pragma once

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quill::testing {

// The step to die at (0: never), the steps met so far, and where their names
// go when a test lists them.
inline int g_kill_at = 0;
inline int g_steps = 0;
inline std::vector<std::string>* g_names = nullptr;

inline void count_step(std::string_view step) {
  if (g_names != nullptr) g_names->emplace_back(step);
  if (++g_steps == g_kill_at) ::raise(SIGKILL);
}

// Every regular file below `root` by its path there, .restoring left out.
inline std::map<std::string, std::string> library_files(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).generic_string();
    if (rel == ".restoring") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) {
      std::ifstream in(it->path(), std::ios::binary);
      out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return out;
}

}  // namespace quill::testing
