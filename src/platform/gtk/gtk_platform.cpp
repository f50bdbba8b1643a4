// The window mode's Platform on a Linux desktop; see gtk_platform.h. Apart from the window, since these are the
// desktop's services (opening, revealing, notifying) that every command may call.
#include "platform/gtk/gtk_platform.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libnotify/notify.h>

#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

namespace quill {
namespace {

// Takes ownership of the heap-allocated function that post_to_gtk_thread queued, so it is freed
// once it has run; G_SOURCE_REMOVE then drops the idle source, so each task runs a single time.
gboolean run_posted(gpointer data) {
  std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
  (*task)();
  return G_SOURCE_REMOVE;
}

// Consumes `error`: the message is copied out before the free, so callers must not touch the
// pointer afterwards. Null is accepted and gives "unknown error".
std::string error_text(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

Status launch_uri(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return fail(error_text(error));
  return Status::Ok();
}

// GLib makes a file URI from an absolute path only. For a relative one it returns null, which
// becomes the empty string that open_path and reveal_path test for.
std::string file_uri(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri != nullptr ? uri : "";
  g_free(uri);
  return out;
}

}  // namespace

void post_to_gtk_thread(std::function<void()> task) {
  // Always queued on the default context, never run inline: g_main_context_invoke
  // would run the task on the calling thread whenever no thread owns the loop
  // (during start-up), and WebKit must only be called from the GTK thread.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(task)), nullptr);
}

// hardware_concurrency may answer 0 when the count is unknown; the floor of two still lets one
// command run while another is blocked.
GtkPlatform::GtkPlatform()
    : pool_(std::make_unique<WorkerPool>("quill-async", std::max(2u, std::thread::hardware_concurrency()))) {}

GtkPlatform::~GtkPlatform() = default;

void GtkPlatform::set_event_sink(EventSink sink) {
  sink_ = std::make_shared<EventSink>(std::move(sink));
}

void GtkPlatform::set_page_saver(PageSaver saver) {
  saver_ = std::make_shared<PageSaver>(std::move(saver));
}

// Blocks the calling thread until the page has answered, `bound` has passed or `stop` is
// requested. Call it off the GTK thread: the question is queued there, so waiting on that thread
// would keep it from being asked.
void GtkPlatform::save_page_edits(std::chrono::milliseconds bound, std::stop_token stop) {
  struct Wait {
    std::mutex mutex;
    std::condition_variable_any saved_cv;
    bool saved = false;
  };
  // Shared rather than on the stack, because the page may answer after this call has given up
  // waiting.
  auto wait = std::make_shared<Wait>();
  post_to_gtk_thread([this, wait] {
    gtk_thread.assert_held();
    auto saved = [wait] {
      {
        // Set under the mutex, so the change cannot slip in between the waiter's check of the flag
        // and its going to sleep.
        std::lock_guard<std::mutex> hold(wait->mutex);
        wait->saved = true;
      }
      wait->saved_cv.notify_all();
    };
    if (saver_ && *saver_) {
      (*saver_)(std::move(saved));
    } else {
      saved();
    }
  });
  std::unique_lock<std::mutex> hold(wait->mutex);
  // The predicate covers an answer that came before the wait began, as well as spurious wake-ups.
  // The result is dropped, so the caller is not told which of the three ended the wait.
  wait->saved_cv.wait_for(hold, stop, bound, [&wait] { return wait->saved; });
}

void GtkPlatform::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  // With the replace handler, invalid UTF-8 in a payload becomes U+FFFD; the default handler would
  // throw.
  std::string text = payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // The name is copied because the view's characters may be gone by the time the task runs.
  post_to_gtk_thread([this, name = std::string(event), text = std::move(text)] {
    gtk_thread.assert_held();
    if (sink_ && *sink_) (*sink_)(name, text);
  });
}

void GtkPlatform::request_attention(bool wanted) {
  post_to_gtk_thread([wanted] {
    gtk_thread.assert_held();
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it != nullptr; it = it->next) {
      GtkWindow* window = GTK_WINDOW(it->data);
      if (std::string_view(gtk_widget_get_name(GTK_WIDGET(window))) == "main")
        gtk_window_set_urgency_hint(window, wanted ? TRUE : FALSE);
    }
    // Frees the list's nodes only; the windows in it still belong to GTK.
    g_list_free(windows);
  });
}

Status GtkPlatform::open_path(const std::filesystem::path& path) {
  const std::string uri = file_uri(path);
  if (uri.empty()) return fail("could not open " + path.string() + ": it is not an absolute path");
  return launch_uri(uri);
}

Status GtkPlatform::reveal_path(const std::filesystem::path& path) {
  // The file manager's ShowItems selects the file in its folder; without a file
  // manager on the bus, the folder itself is opened.
  const std::string uri = file_uri(path);
  if (uri.empty()) return fail("Could not reveal " + path.string() + ": it is not an absolute path.");
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus != nullptr) {
    const gchar* uris[] = {uri.c_str(), nullptr};
    // Waits for the reply for at most 5000 ms, on the calling thread. The call takes over the
    // floating parameters, so they need no unref.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return Status::Ok();
    }
  }
  // Set by a failed connection or a failed call alike. It is discarded because the answer is now
  // that of opening the folder.
  if (error != nullptr) g_error_free(error);
  return open_path(path.parent_path());
}

Status GtkPlatform::open_url(std::string_view url) {
  return launch_uri(std::string(url));
}

Status GtkPlatform::notify(std::string_view title, std::string_view body) {
  // Initialised once, on the first call from any thread; a failed start is remembered, so later
  // calls fail too.
  static const bool started = notify_init("Quillomere");
  if (!started) return fail("the notification service could not start");
  NotifyNotification* n = notify_notification_new(std::string(title).c_str(), std::string(body).c_str(), nullptr);
  GError* error = nullptr;
  const bool shown = notify_notification_show(n, &error);
  g_object_unref(n);
  if (!shown) return fail(error_text(error));
  return Status::Ok();
}

void GtkPlatform::run_async(std::function<void()> task) {
  pool_->post(std::move(task));
}

}  // namespace quill
