// The window mode: the desktop application itself. Builds the configuration on
// its own 8 MiB thread, takes the single-instance guard (a second launch hands
// over and ends with 0), opens the window `main`, runs the setup hook, serves
// the page and runs the GTK event loop until the window closes.
//
// Thread safety: runs on the process's main thread, which becomes the GTK thread.
#pragma once

#include <string>
#include <vector>

namespace quill {

// Answers the process's exit status: 0 after a normal close or a hand-over,
// 101 when the configuration could not be built, 1 when start-up failed.
int run_window_mode(const std::vector<std::string>& args);

}  // namespace quill
