// The process entry: one executable, three modes, chosen once from the
// argument list. "--mcp" anywhere wins; otherwise "--disconnect" anywhere;
// otherwise the window. Entries are compared whole, byte for byte and
// case-sensitively: no prefixes, no appended values, no short forms.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace quill {

enum class Mode { Mcp, Disconnect, Window };

Mode choose_mode(const std::vector<std::string>& args);

// The bodies of the three modes, supplied by main().
struct ModeRunners {
  std::function<Status()> mcp;                                 // runs the MCP server to its end
  std::function<std::vector<std::string>()> disconnect;        // report lines, never fails
  std::function<int(const std::vector<std::string>&)> window;  // the window's exit status
};

// Runs the chosen mode; answers the process's exit status (0, 1 or 101).
int main_entry(const std::vector<std::string>& args, const ModeRunners& runners);

}  // namespace quill
