// Signals the GTK loop answers in place of their own handlers. GLib's
// g_unix_signal_add puts its handler in place of whatever the process had for
// the signal, without a word, and the JavaScript engine that carries the
// page's messages in this process keeps SIGUSR1 for itself: its collector
// stops each thread that has run scripts with that signal to scan its stack,
// and waits until the thread's handler says it has stopped. With GLib's
// handler there instead, the collector waits for ever, holding the heap, and
// the GTK thread waits behind it for the heap: the loop turns no more, so the
// window answers nothing and a SIGTERM, answered by the loop, is never acted
// on. So a signal is taken for the loop only while nothing else in the process
// handles it.
//
// Thread safety: call on the GTK thread; the callbacks run there.
#pragma once

#include <glib.h>

#include <csignal>

namespace quill {

// The signal a test build's restart listens on: SIGUSR1 is the engine's.
inline constexpr int kRestartSignal = SIGUSR2;

// Has the GTK loop call `callback` with `data` whenever `signal` arrives, as
// g_unix_signal_add does, and answers the source's id; 0, with a sentence on
// standard error, when another part of the process handles the signal
// already (it keeps its handler) or GLib cannot watch it.
guint watch_signal_on_loop(int signal, GSourceFunc callback, gpointer data);

}  // namespace quill
