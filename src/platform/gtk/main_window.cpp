// The window: see main_window.h. This file holds the window's life (made,
// attached, detached, its page loaded, written before it goes, closed). The
// command channel between the page and the core is page_channel.cpp's, where
// the page may go page_navigation.cpp's, the native dialogs
// main_window_dialogs.cpp's, drag and drop main_window_drop.cpp's, and what
// follows the end of the page's process (reloading it, or the give-up screen)
// main_window_page_end.cpp's.
#include "platform/gtk/main_window.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/gtk/app_icon.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/page_painting.h"
#include "updates/updates.h"
#include "vault/vault_ops.h"

namespace quill {
namespace {

// The page's receiver, called with two named arguments. Nothing of the event
// is ever pasted into this text.
constexpr const char* kReceive =
    "if (typeof window.__quill_receive === 'function') window.__quill_receive(event, payload);";

// The application's icon at every embedded size, for the title bar, the task
// switcher and the dock. A size that does not decode is left out; the window
// then shows the others (or the desktop's default icon).
void set_window_icon(GtkWindow* window) {
  GList* icons = nullptr;
  for (const IconPng& png : app_icon_pngs()) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) continue;
    const bool written = gdk_pixbuf_loader_write(loader, png.data, png.length, nullptr) != FALSE;
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr) != FALSE;
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf != nullptr) icons = g_list_append(icons, g_object_ref(pixbuf));
    g_object_unref(loader);
  }
  if (icons == nullptr) return;
  gtk_window_set_default_icon_list(icons);
  gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
}

// The page's own writing of what it holds unwritten (ui/src/platform/ending.ts);
// a page without it (still loading, another page) has nothing to write.
constexpr const char* kSaveAll =
    "return typeof window.__quill_save_all === 'function' ? window.__quill_save_all().then(() => true) : true;";

// One request to the page to write what it holds: `then` runs once, at the
// first of the page's answer and the bound.
struct PageSave {
  std::function<void()> then;
  std::shared_ptr<bool> unanswered;  // the window's page_unanswered_
  GCancellable* cancel = g_cancellable_new();
  guint timer = 0;
  PageSave() = default;
  PageSave(const PageSave&) = delete;
  PageSave& operator=(const PageSave&) = delete;
  ~PageSave() { g_object_unref(cancel); }
  void finish() {
    if (!then) return;
    auto run = std::move(then);
    then = nullptr;
    run();
  }
};
using SharedSave = std::shared_ptr<PageSave>;

}  // namespace

MainWindow::MainWindow(Options options) : options_(std::move(options)) {
  gtk_thread.assert_held();
  const BuildContext& c = *options_.context;
  const WindowSettings& w = c.window;

  // Decided once, before any of WebKit's processes starts.
  const GlFacts gl = probe_gl();
  painting_ = choose_painting(gl);
  set_painting_environment(painting_);
  // Said once, so a report of the page going blank tells how it was painted.
  std::fprintf(stderr, "the window's page paints on %s (%s)\n", std::string(painting_name(painting_)).c_str(),
               gl.forced                 ? "QUILLOMERE_PAINTING"
               : gl.forced_software      ? "LIBGL_ALWAYS_SOFTWARE"
               : !gl.render_node         ? "no GPU render node"
               : gl.renderer.has_value() ? gl.renderer->c_str()
                                         : "no GL context");

  // The view's own data (localStorage among it) lives in a private folder.
  std::error_code ec;
  std::filesystem::create_directories(options_.web_data, ec);
  ::chmod(options_.web_data.c_str(), 0700);
  const std::string data = options_.web_data.string();
  const std::string cache = (options_.web_data / "cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  webkit_web_context_register_uri_scheme(web_context_, kPageScheme, serve_scheme, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content_ = webkit_user_content_manager_new();
  g_signal_connect(content_, "script-message-with-reply-received::quill", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, "quill", nullptr);

  view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", content_,
                                   "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  const bool tools = c.development || options_.automation;
  webkit_settings_set_enable_developer_extras(settings, tools ? TRUE : FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_page_ended), this);
  if (!tools) g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  if (w.drag_drop) {
    // Connected before WebKit's own handlers run: the view never sees the
    // files, so it never navigates to one.
    GtkWidget* widget = GTK_WIDGET(view_);
    g_signal_connect(widget, "drag-motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(widget, "drag-leave", G_CALLBACK(on_drag_leave), this);
    g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drag_drop), this);
    g_signal_connect(widget, "drag-data-received", G_CALLBACK(on_drag_data), this);
  }

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, w.title.c_str());
  set_window_icon(window_);
  gtk_window_set_default_size(window_, w.width, w.height);
  GdkGeometry geometry{};
  geometry.min_width = w.min_width;
  geometry.min_height = w.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window_, w.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(window_, w.decorations ? TRUE : FALSE);
  gtk_window_set_deletable(window_, w.closable ? TRUE : FALSE);
  gtk_widget_set_name(GTK_WIDGET(window_), w.label.c_str());
  frame_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(frame_), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), frame_);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

MainWindow::~MainWindow() {
  gtk_thread.assert_held();
  detach();  // finishes the commands already handed over
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  if (content_ != nullptr) g_object_unref(content_);
  if (web_context_ != nullptr) g_object_unref(web_context_);
}

void MainWindow::attach(App& app, const CommandTable& table) {
  app_ = &app;
  table_ = &table;
  commands_ = std::make_unique<SerialWorker>("quill-commands");
}

void MainWindow::detach() {
  // Every call handed over holds a ticket until it has answered, the Serial
  // ones waiting on the worker among them; the worker then has only what the
  // window posted itself to finish.
  gate_->close_and_wait();
  commands_.reset();
  app_ = nullptr;
  table_ = nullptr;
}

void MainWindow::load() {
  webkit_web_view_load_uri(view_, page_uri().c_str());
}

void MainWindow::save_page_then(std::function<void()> then) {
  if (view_ == nullptr || app_ == nullptr || given_up_) {
    then();
    return;
  }
  auto save = std::make_shared<PageSave>();
  save->then = std::move(then);
  save->unanswered = page_unanswered_;
  save->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(kPageSaveBound.count()),
      +[](gpointer data) -> gboolean {
        gtk_thread.assert_held();
        PageSave& s = **static_cast<SharedSave*>(data);
        s.timer = 0;
        std::fprintf(stderr, "the page did not write what it held within %lld ms; the window goes on without it\n",
                     static_cast<long long>(kPageSaveBound.count()));
        *s.unanswered = true;
        g_cancellable_cancel(s.cancel);
        s.finish();
        return G_SOURCE_REMOVE;
      },
      new SharedSave(save), +[](gpointer data) { delete static_cast<SharedSave*>(data); });
  webkit_web_view_call_async_javascript_function(
      view_, kSaveAll, -1, nullptr, nullptr, nullptr, save->cancel,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        gtk_thread.assert_held();
        std::unique_ptr<SharedSave> held(static_cast<SharedSave*>(data));
        PageSave& s = **held;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value != nullptr) {
          *s.unanswered = false;
          g_object_unref(value);
        }
        if (error != nullptr) {
          if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            std::fprintf(stderr, "the page did not answer whether it wrote what it held: %s\n", error->message);
          g_error_free(error);
        }
        if (s.timer != 0) g_source_remove(std::exchange(s.timer, 0));
        s.finish();
      },
      new SharedSave(save));
}

void MainWindow::close_after_saving() {
  if (closing_ || window_ == nullptr) return;
  closing_ = true;
  save_page_then([this] {
    gtk_thread.assert_held();
    destroy_window();
  });
}

void MainWindow::destroy_window() {
  if (window_ == nullptr) return;
  end_unanswered_page();
  gtk_widget_destroy(GTK_WIDGET(window_));
}

void MainWindow::end_unanswered_page() {
  if (!*page_unanswered_ || view_ == nullptr) return;
  g_signal_handlers_disconnect_by_func(view_, reinterpret_cast<gpointer>(on_page_ended), this);
  std::fprintf(stderr, "the window ends its page's process, which did not answer\n");
  webkit_web_view_terminate_web_process(view_);
}

void MainWindow::minimise() {
  gtk_window_iconify(window_);
}

void MainWindow::present() {
  if (window_ == nullptr || !gtk_widget_get_visible(GTK_WIDGET(window_))) return;
  gtk_window_deiconify(window_);
  gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
}

void MainWindow::deliver_event(const std::string& event, const std::string& payload_json) {
  if (view_ == nullptr) return;
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(event.c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  webkit_web_view_call_async_javascript_function(view_, kReceive, -1, g_variant_builder_end(&args), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

void MainWindow::on_view_close(WebKitWebView*, gpointer self_ptr) {
  gtk_thread.assert_held();
  auto* self = static_cast<MainWindow*>(self_ptr);
  // Asked by a script or by the window's driver: the view goes before this
  // handler returns, as its asker expects, once the page has written what it
  // holds, the loop turning meanwhile so that the page's writes are answered.
  bool saved = false;
  self->save_page_then([&saved] { saved = true; });
  while (!saved) g_main_context_iteration(nullptr, TRUE);
  self->destroy_window();
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self_ptr) {
  gtk_thread.assert_held();
  // The window stays until the page has written what it holds.
  static_cast<MainWindow*>(self_ptr)->close_after_saving();
  return TRUE;
}

void MainWindow::on_destroy(GtkWidget*, gpointer self_ptr) {
  gtk_thread.assert_held();
  auto* self = static_cast<MainWindow*>(self_ptr);
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->frame_ = nullptr;
  if (self->on_closed) self->on_closed();
}

void MainWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self_ptr) {
  gtk_thread.assert_held();
  auto* self = static_cast<MainWindow*>(self_ptr);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->options_.context->product_name.c_str());
  auto version = parse_semver(self->options_.context->version);
  if (version.ok())
    webkit_application_info_set_version(info, static_cast<guint64>(version->major),
                                        static_cast<guint64>(version->minor), static_cast<guint64>(version->patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* MainWindow::on_automation_create_view(WebKitAutomationSession*, gpointer self_ptr) {
  gtk_thread.assert_held();
  return static_cast<MainWindow*>(self_ptr)->view_;
}

}  // namespace quill
