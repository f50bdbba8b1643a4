// GDBus (GIO, not GTK) serves the watch: one private main context on the
// watch's own thread, one connection per bus, and signal subscriptions whose
// callbacks run in that context.
#include "platform/session_watch.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <stop_token>

namespace quill {
namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kLogindSession = "org.freedesktop.login1.Session";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// Asking logind for our session must not hold the watch up for long.
constexpr int kCallTimeoutMs = 5000;

// Set by the first start of the watch and never cleared: one watch per process.
std::atomic<bool>& started() {
  static std::atomic<bool> flag{false};
  return flag;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
  std::string text() const { return error ? error->message : "unknown error"; }
};

struct Watch {
  const std::function<void(const SessionSignal&)>* on_signal;
};

// Turns a GDBus signal into a SessionSignal and hands it on.
void on_dbus_signal(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* member,
                    GVariant* params, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  SessionSignal signal;
  signal.interface = interface ? interface : "";
  signal.member = member ? member : "";
  if (params != nullptr && g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) {
    gboolean flag = FALSE;
    g_variant_get(params, "(b)", &flag);
    signal.flag = flag != FALSE;
  } else if (params != nullptr && g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) {
    const gchar* changed = nullptr;
    GVariant* props = nullptr;
    g_variant_get(params, "(&s@a{sv}@as)", &changed, &props, nullptr);
    signal.changed_interface = changed ? changed : "";
    gboolean hint = FALSE;
    if (props != nullptr && g_variant_lookup(props, "LockedHint", "b", &hint)) signal.flag = hint != FALSE;
    if (props != nullptr) g_variant_unref(props);
  }
  (*watch->on_signal)(signal);
}

// Ready means subscribed. Subscribing only queues the bus's match rules (and,
// for a sender given by name, a lookup of its owner), so each connection makes
// one round trip to the bus after its subscriptions: the bus handles one
// connection's messages in order, so the answer means the rules are in place,
// and its callback runs on this loop after the owner lookups' callbacks. Once
// every connection's round trip is back, on_ready is called.
struct Readiness {
  int pending = 0;
  std::function<void()> fire;
};

void on_round_trip(GObject* source, GAsyncResult* result, gpointer data) {
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (reply != nullptr) g_variant_unref(reply);  // a failed round trip still ends the wait
  auto* ready = static_cast<Readiness*>(data);
  if (--ready->pending == 0 && ready->fire) ready->fire();
}

void round_trip(GDBusConnection* connection, Readiness& ready) {
  ++ready.pending;
  g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
                         nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, on_round_trip,
                         &ready);
}

GDBusConnection* connect(const std::string& address, GBusType fallback, ErrorHolder& err) {
  if (address.empty()) return g_bus_get_sync(fallback, nullptr, &err.error);
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err.error);
}

// logind's object path for the session this process belongs to.
std::optional<std::string> own_session_path(GDBusConnection* system) {
  ErrorHolder err;
  GVariant* reply =
      g_dbus_connection_call_sync(system, kLogind, kLogindPath, kLogindManager, "GetSessionByPID",
                                  g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"),
                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &err.error);
  if (reply == nullptr) return std::nullopt;
  const gchar* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  std::string out = path ? path : "";
  g_variant_unref(reply);
  return out;
}

}  // namespace

bool session_signal_locks(const SessionSignal& s) {
  if (s.interface == kLogindManager && s.member == "PrepareForSleep") return s.flag == true;
  if (s.interface == kLogindSession && s.member == "Lock") return true;
  if (s.interface == kProperties && s.member == "PropertiesChanged" && s.changed_interface == kLogindSession)
    return s.flag == true;
  if (ends_with(s.interface, ".ScreenSaver") && s.member == "ActiveChanged") return s.flag == true;
  return false;
}

Status run_session_watch(const SessionWatchOptions& options,
                         const std::function<void(const SessionSignal&)>& on_signal) {
  if (started().exchange(true)) return fail("already listening");

  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  struct ContextGuard {
    GMainContext* context;
    ~ContextGuard() {
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
    }
  } context_guard{context};

  ErrorHolder system_err, session_err;
  GDBusConnection* system = connect(options.system_bus_address, G_BUS_TYPE_SYSTEM, system_err);
  GDBusConnection* session = connect(options.session_bus_address, G_BUS_TYPE_SESSION, session_err);
  struct ConnectionGuard {
    GDBusConnection* c;
    ~ConnectionGuard() {
      if (c) g_object_unref(c);
    }
  } system_guard{system}, session_guard{session};
  if (system == nullptr && session == nullptr)
    return fail("could not connect to the message bus: " + system_err.text());

  Watch watch{&on_signal};
  if (system != nullptr) {
    g_dbus_connection_signal_subscribe(system, kLogind, kLogindManager, "PrepareForSleep", kLogindPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, on_dbus_signal, &watch, nullptr);
    std::optional<std::string> path = options.session_path ? options.session_path : own_session_path(system);
    if (path && !path->empty()) {
      g_dbus_connection_signal_subscribe(system, kLogind, kLogindSession, "Lock", path->c_str(), nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, on_dbus_signal, &watch, nullptr);
      g_dbus_connection_signal_subscribe(system, kLogind, kProperties, "PropertiesChanged", path->c_str(),
                                         kLogindSession, G_DBUS_SIGNAL_FLAGS_NONE, on_dbus_signal, &watch, nullptr);
    } else {
      std::fprintf(stderr, "could not find this login session; locking the session will not lock\n");
    }
  } else {
    std::fprintf(stderr, "could not connect to the system bus; sleep and session locks will not lock: %s\n",
                 system_err.text().c_str());
  }
  if (session != nullptr) {
    g_dbus_connection_signal_subscribe(session, nullptr, nullptr, "ActiveChanged", nullptr, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, on_dbus_signal, &watch, nullptr);
  } else {
    std::fprintf(stderr, "could not connect to the session bus; the screen saver will not lock: %s\n",
                 session_err.text().c_str());
  }

  GMainLoop* loop = g_main_loop_new(context, FALSE);
  Readiness ready;
  if (options.on_ready) {
    ready.fire = [&options, loop] { options.on_ready([loop] { g_main_loop_quit(loop); }); };
    // Both connections may be the same bus; each has its own queue of messages.
    if (system != nullptr) round_trip(system, ready);
    if (session != nullptr) round_trip(session, ready);
  }
  {
    // The stop reaches the loop as a source of its own context, so a stop
    // asked before the loop runs still ends it as soon as it does. The
    // callback is gone before the loop is let go.
    std::stop_callback on_stop(options.stop, [context, loop] {
      GSource* quit = g_idle_source_new();
      g_source_set_callback(
          quit,
          +[](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
          },
          g_main_loop_ref(loop), reinterpret_cast<GDestroyNotify>(g_main_loop_unref));
      g_source_attach(quit, context);
      g_source_unref(quit);
    });
    g_main_loop_run(loop);
  }
  g_main_loop_unref(loop);
  // Subscriptions go with their connections; the mark stays set for the run.
  return Status::Ok();
}

void TEST_reset_session_watch() {
  started().store(false);
}

}  // namespace quill
