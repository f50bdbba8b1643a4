// The children a program image inherits from the image it replaced. The
// restart after an update runs the executable again in this same process
// (execv), and the processes the image before it started (the window's page
// and the engine's other helpers) stay this process's children. This image's
// libraries wait only for the children they start, so each of those that ends
// (the page the restart ended, a helper whose connection the exec closed)
// would stay a zombie for the whole run.
//
// Thread safety: call once, on the main thread, before this image starts a
// child of its own.
#pragma once

#include <sys/types.h>

#include <vector>

namespace quill {

// The ids of this process's children, read from /proc: empty when /proc
// cannot be read.
std::vector<pid_t> child_processes();

// Waits, each on a thread of its own, for every child this process has now
// and reaps it once it ends. A child that never ends keeps only its thread.
// REQUIRES: no child of this image was started yet (its status would be taken
// from the library that started it).
void reap_inherited_children();

}  // namespace quill
