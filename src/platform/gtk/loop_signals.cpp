// Signals taken for the GTK loop; see loop_signals.h. Its own file, as it decides which of the process's signals the
// loop may take from the libraries that share the process.
#include "platform/gtk/loop_signals.h"

#include <glib-unix.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace quill {

guint watch_signal_on_loop(int signal, GSourceFunc callback, gpointer data) {
  struct sigaction now {};
  if (::sigaction(signal, nullptr, &now) != 0) {
    std::fprintf(stderr, "could not watch the signal %s: %s\n", strsignal(signal), std::strerror(errno));
    return 0;
  }
  // Ignored is a choice too, made by someone else.
  if ((now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_DFL) {
    std::fprintf(stderr, "the signal %s is left to the part of the program that handles it already\n",
                 strsignal(signal));
    return 0;
  }
  return g_unix_signal_add(signal, callback, data);
}

}  // namespace quill
