// The window mode lives in a module of its own, quillomere-window.so: the
// GTK/WebKit window layer and the embedded page, linked against GTK, WebKit
// and libnotify but not against the core, whose functions it finds in the
// executable that loads it. The executable carries the module's bytes and
// loads them only for the window mode, so the MCP and disconnect modes start
// without loading GTK, WebKit and the libraries they bring (about 150 of
// them; starting them was most of an AI client's wait for `--mcp`).
//
// The module is written to an anonymous memory file and loaded from there:
// the executable stays the one file that an installation or an update
// replaces, and the module always belongs to the executable that carries it.
// It is loaded with every symbol bound at once, so a module that does not fit
// its executable is a sentence at start, never a fault later.
//
// Thread safety: called once, on the main thread, before any other thread runs.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace quill {

// The module's entry, defined in src/platform/gtk/window_mode.cpp: runs the
// window mode and answers its exit status.
inline constexpr const char* kWindowEntryName = "quillomere_window_main";
using WindowEntry = int(const std::vector<std::string>* args);

// Loads the module from `module` and runs the window mode with `args`.
// Answers the window mode's exit status, or 1 with "could not start
// Quillomere: the window could not be loaded: {}" on standard error.
int run_window_module(std::span<const unsigned char> module, const std::vector<std::string>& args);

}  // namespace quill
