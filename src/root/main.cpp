// The executable's entry: hands the argument list to main_entry with the
// bodies of the three modes. The window mode is the window module this
// executable carries (app/window_module.h); the other two run from the core.
#include <cstdio>
#include <string>
#include <vector>

#include "app/entry.h"
#include "connect/disconnect.h"
#include "mcp/mcp_server.h"
#ifdef QUILLOMERE_HAS_WINDOW
#include "app/window_module.h"

// The module's bytes, placed by the generated window_module_bytes.cpp.
extern "C" const unsigned char quillomere_window_module_start[];
extern "C" const unsigned char quillomere_window_module_end[];
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  quill::ModeRunners runners;
  runners.mcp = quill::run_mcp_server;
  runners.disconnect = quill::disconnect_all_clients;
#ifdef QUILLOMERE_HAS_WINDOW
  runners.window = [](const std::vector<std::string>& a) {
    return quill::run_window_module({quillomere_window_module_start, quillomere_window_module_end}, a);
  };
#else
  runners.window = [](const std::vector<std::string>&) {
    std::fprintf(stderr, "quillomere: the desktop window is not part of this build\n");
    return 1;
  };
#endif
  return quill::main_entry(args, runners);
}
