// Choosing the process's mode from its arguments; see entry.h. Its own file, so the choice is made once and can be
// tested without starting any mode.
#include "app/entry.h"

#include <csignal>
#include <cstdio>

namespace quill {

Mode choose_mode(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--mcp") return Mode::Mcp;
  }
  for (const std::string& a : args) {
    if (a == "--disconnect") return Mode::Disconnect;
  }
  return Mode::Window;
}

int main_entry(const std::vector<std::string>& args, const ModeRunners& runners) {
  // A closed pipe or socket is an ordinary end, never a signal that kills us.
  std::signal(SIGPIPE, SIG_IGN);
  switch (choose_mode(args)) {
    case Mode::Mcp: {
      Status s = runners.mcp();
      if (s.ok()) return 0;
      std::fprintf(stderr, "quillomere --mcp: %s\n", s.error().c_str());
      return 1;
    }
    case Mode::Disconnect:
      for (const std::string& line : runners.disconnect()) {
        std::fprintf(stderr, "quillomere --disconnect: %s\n", line.c_str());
      }
      return 0;
    case Mode::Window:
      return runners.window(args);
  }
  return 0;
}

}  // namespace quill
