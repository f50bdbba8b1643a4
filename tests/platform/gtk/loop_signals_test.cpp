// Signals taken for the GTK loop leave the handlers of the libraries that
// share the process in place: the JavaScript engine's above all, whose
// collector waits for ever for a thread whose signal GLib took.
#include "platform/gtk/loop_signals.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quill {
namespace {

// Who answers each of the standard signals now.
struct Handler {
  int signal;
  void* handler;
};
std::vector<Handler> handlers() {
  std::vector<Handler> out;
  for (int s = 1; s < 32; ++s) {
    struct sigaction now {};
    if (::sigaction(s, nullptr, &now) == 0)
      out.push_back({s, (now.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<void*>(now.sa_sigaction)
                                                         : reinterpret_cast<void*>(now.sa_handler)});
  }
  return out;
}

gboolean never(gpointer) {
  return G_SOURCE_CONTINUE;
}

// What is wrong with the handlers once the restart signal is watched, with
// the engine set up as the window's page sets it up (its first context, made
// for the messages the page sends, sets up its threads' signals); empty when
// nothing is.
std::string restart_signal_fault() {
  JSCContext* engine = jsc_context_new();
  const std::vector<Handler> before = handlers();
  bool engine_handles_one = false;
  for (const Handler& h : before)
    engine_handles_one |=
        h.handler != reinterpret_cast<void*>(SIG_DFL) && h.handler != reinterpret_cast<void*>(SIG_IGN);
  if (!engine_handles_one) return "the engine was expected to handle a signal of its own";
  const guint source = watch_signal_on_loop(kRestartSignal, never, nullptr);
  if (source == 0) return "the restart signal was expected to be one nothing else in the process handles";
  std::string fault;
  const std::vector<Handler> after = handlers();
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i].signal != kRestartSignal && after[i].handler != before[i].handler)
      fault += std::string(strsignal(before[i].signal)) + " changed hands; ";
  }
  g_source_remove(source);
  g_object_unref(engine);
  return fault;
}

TEST(LoopSignals, TheRestartSignalLeavesTheJavaScriptEnginesHandlersInPlace) {
  // In a process of its own, which ends at once: the engine's signals stay set
  // up for the rest of the process, and the engine keeps some blocks to its
  // end, which the leak check at the end would count.
  EXPECT_EXIT(
      {
        const std::string fault = restart_signal_fault();
        std::fputs(fault.c_str(), stderr);
        std::_Exit(fault.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(LoopSignals, ASignalHandledElsewhereIsRefusedAndKeepsItsHandler) {
  const int taken = SIGWINCH;
  struct sigaction mine {};
  mine.sa_handler = +[](int) {};
  struct sigaction was {};
  ASSERT_EQ(::sigaction(taken, &mine, &was), 0);
  EXPECT_EQ(watch_signal_on_loop(taken, never, nullptr), 0u);
  struct sigaction now {};
  ASSERT_EQ(::sigaction(taken, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, mine.sa_handler);
  ASSERT_EQ(::sigaction(taken, &was, nullptr), 0);
}

}  // namespace
}  // namespace quill
