// The executable's entry: hands the argument list to main_entry with the
// bodies of the three modes.
#include <cstdio>
#include <string>
#include <vector>

#include "app/entry.h"
#include "connect/disconnect.h"
#include "mcp/mcp_server.h"
#ifdef QUILLOMERE_HAS_WINDOW
#include "platform/gtk/window_mode.h"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  quill::ModeRunners runners;
  runners.mcp = quill::run_mcp_server;
  runners.disconnect = quill::disconnect_all_clients;
#ifdef QUILLOMERE_HAS_WINDOW
  runners.window = [](const std::vector<std::string>& a) { return quill::run_window_mode(a); };
#else
  runners.window = [](const std::vector<std::string>&) {
    std::fprintf(stderr, "quillomere: the desktop window is not part of this build\n");
    return 1;
  };
#endif
  return quill::main_entry(args, runners);
}
