// The window: see main_window.h. This file holds the window's life (made,
// attached, detached, its page loaded), the command channel between the page
// and the core (the scheme that serves the page and the large answers, the
// calls that arrive, their answers), and navigation. The native dialogs are
// main_window_dialogs.cpp's, drag and drop main_window_drop.cpp's, and what
// follows the end of the page's process (reloading it, or the give-up screen)
// main_window_page_end.cpp's.
#include "platform/gtk/main_window.h"

#include <libsoup/soup.h>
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
#include "web/reply_table.h"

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

constexpr const char* kValueHead = "{\"ok\":true,\"value\":";
constexpr const char* kTableHead = "{\"ok\":true,\"table\":";

// Takes the answer whole: its JSON text (or its bytes in base64) becomes the
// middle piece of the envelope as it lies, never copied to be wrapped.
ReplyEnvelope envelope_of(Answer answer) {
  switch (answer.kind) {
    case CommandReply::Kind::Json:
      return {kValueHead, std::move(answer.text), "}"};
    case CommandReply::Kind::Bytes: {
      gchar* b64 = g_base64_encode(answer.bytes.data(), answer.bytes.size());
      ReplyEnvelope out{"{\"ok\":true,\"bytes\":\"", b64, "\"}"};
      g_free(b64);
      return out;
    }
    case CommandReply::Kind::Error:
      return {{}, error_envelope(answer.text, answer.code), {}};
  }
  return {{}, error_envelope("the answer could not be read", ErrorCode::failed), {}};
}

GBytes* bytes_owning(std::string text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

bool starts_with(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

std::string scheme_of(const std::string& uri) {
  const size_t colon = uri.find(':');
  if (colon == std::string::npos) return {};
  std::string s = uri.substr(0, colon);
  for (char& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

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

#ifdef QUILLOMERE_AUTOMATION
// Test builds driven by WebDriver: the page to start on in place of the
// application's own, so the window benchmark can time a static page of the
// same size in the same window. Null when not set.
static const char* automation_start_uri() {
  const char* start = std::getenv("QUILLOMERE_START_URI");
  return start != nullptr && *start != '\0' ? start : nullptr;
}
#endif

void MainWindow::detach() {
  // Every call handed over holds a ticket until it has answered, the Serial
  // ones waiting on the worker among them; the worker then has only what the
  // window posted itself to finish.
  gate_->close_and_wait();
  commands_.reset();
  app_ = nullptr;
  table_ = nullptr;
}

std::string MainWindow::page_uri(std::string_view reloaded) const {
  std::string uri = options_.context->development ? std::string(kDevServer) : std::string(kPageOrigin) + "/";
#ifdef QUILLOMERE_AUTOMATION
  if (const char* start = automation_start_uri(); options_.automation && start != nullptr) return start;
#endif
  if (!reloaded.empty()) uri += "?reloaded=" + std::string(reloaded);
  return uri;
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
  if (*page_unanswered_ && view_ != nullptr) {
    // A stopped process keeps running after its window has gone; ending it
    // here is no page loss to recover from.
    g_signal_handlers_disconnect_by_func(view_, reinterpret_cast<gpointer>(on_page_ended), this);
    std::fprintf(stderr, "the window ends its page's process, which did not answer\n");
    webkit_web_view_terminate_web_process(view_);
  }
  gtk_widget_destroy(GTK_WIDGET(window_));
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

void MainWindow::serve_scheme(WebKitURISchemeRequest* request, gpointer self_ptr) {
  gtk_thread.assert_held();
  auto* self = static_cast<MainWindow*>(self_ptr);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string wanted = path != nullptr ? path : "/";
  if (starts_with(wanted, kReplyPath)) {
    self->serve_reply(request, wanted);
    return;
  }
  auto served = serve_embedded(self->options_.context->assets, wanted);
  if (!served.ok()) {
    finish_not_found(request, served.error());
    return;
  }
  GBytes* bytes = g_bytes_new(served->body.data(), served->body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  self->finish_request(request, stream, static_cast<gint64>(served->body.size()), served->content_type, served->html);
}

void MainWindow::finish_not_found(WebKitURISchemeRequest* request, const std::string& why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void MainWindow::finish_request(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size,
                                const std::string& content_type, bool html) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (html) soup_message_headers_append(headers, "Content-Security-Policy", options_.context->csp.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kPageOrigin);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void MainWindow::serve_reply(WebKitURISchemeRequest* request, const std::string& path) {
  std::optional<ReplyEnvelope> found = replies_.take(path);
  if (!found) {
    finish_not_found(request, "no answer waits under that name");
    return;
  }
  ReplyEnvelope envelope = std::move(*found);
  const auto size = static_cast<gint64>(envelope.size());
  // The three pieces are read one after another; the body's text is lent to
  // the stream and freed when the engine has read it.
  GInputStream* stream = g_memory_input_stream_new();
  for (std::string* piece : {&envelope.head, &envelope.body, &envelope.tail}) {
    GBytes* bytes = bytes_owning(std::move(*piece));
    g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), bytes);
    g_bytes_unref(bytes);
  }
  finish_request(request, stream, size, "application/json", false);
}

gboolean MainWindow::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer self_ptr) {
  gtk_thread.assert_held();
  auto* self = static_cast<MainWindow*>(self_ptr);
  // Both are held until the answer is given, which may be on a later turn.
  JSCContext* context = jsc_value_get_context(value);
  g_object_ref(context);
  webkit_script_message_reply_ref(reply);

  std::optional<PageCall> call = read_page_call(value);
  if (!call) {
    self->reply(reply, context, error_envelope("a call must name a command", ErrorCode::invalid));
    return TRUE;
  }
  // The page that asked: its answer is kept for fetching only while it is shown.
  if (!self->answer_in_window(*call, reply, context))
    self->send_to_core(std::move(*call), reply, context, self->replies_.page());
  return TRUE;
}

std::optional<MainWindow::PageCall> MainWindow::read_page_call(JSCValue* value) {
  gchar* text = jsc_value_to_json(value, 0);
  nlohmann::json call = nlohmann::json::parse(text != nullptr ? text : "", nullptr, false);
  g_free(text);
  auto cmd = call.is_object() ? call.find("cmd") : call.end();
  if (!call.is_object() || cmd == call.end() || !cmd->is_string()) return std::nullopt;
  return PageCall{cmd->get<std::string>(), call.contains("args") ? call["args"] : nlohmann::json::object()};
}

bool MainWindow::answer_in_window(const PageCall& call, WebKitScriptMessageReply* reply, JSCContext* context) {
  const nlohmann::json& args = call.args;
#ifdef QUILLOMERE_AUTOMATION
  if (call.name == "automation_dialog_answer" && options_.automation) {
    dialog_answers_.push_back(args.is_object() && args.contains("value") ? args["value"] : nlohmann::json());
    this->reply(reply, context, R"({"ok":true,"value":null})");
    return true;
  }
#endif
  constexpr const char* kDialog = "plugin:dialog|";
  if (starts_with(call.name, kDialog)) {
    const std::string kind = call.name.substr(std::strlen(kDialog));
    nlohmann::json options = args.is_object() && args.contains("options") ? args["options"] : nlohmann::json::object();
    run_dialog(kind, options, reply, context);
    return true;
  }
  if (app_ == nullptr) {
    this->reply(reply, context, error_envelope("Quillomere is still starting.", ErrorCode::busy));
    return true;
  }
  return false;
}

void MainWindow::send_to_core(PageCall call, WebKitScriptMessageReply* reply, JSCContext* context, uint64_t page) {
  ReplyRoute route{this, gate_, gate_->enter(), reply, context, page, options_.context->development};
  if (!route.ticket) {
    this->reply(reply, context, error_envelope("Quillomere is closing.", ErrorCode::busy));
    return;
  }
  commands_->post([app = app_, table = table_, call = std::move(call), route = std::move(route)]() mutable {
    auto answer_on_gtk = [route = std::move(route)](Answer answer) { post_reply(route, std::move(answer)); };
    if (!dispatch_command(*app, *table, call.name, std::move(call.args), answer_on_gtk))
      answer_on_gtk(Answer{CommandReply::Kind::Error, command_not_found(call.name), {}, ErrorCode::not_found});
  });
}

void MainWindow::post_reply(const ReplyRoute& route, Answer answer) {
  // The envelope is written on the worker; only handing it over needs the GTK
  // thread. What is posted there holds the gate but not the ticket: the call
  // has ended once its worker lets go, whether or not the GTK thread ever
  // runs the answer.
  ReplyEnvelope envelope = envelope_of(std::move(answer));
  if (envelope.size() <= kInlineReplyBytes || route.inline_only) {
    post_to_gtk_thread([window = route.window, gate = route.gate, reply = route.reply, context = route.context,
                        text = std::move(envelope).joined()] {
      gtk_thread.assert_held();
      if (gate->open()) window->reply(reply, context, text);
    });
    return;
  }
  // A long list of records crosses as a table, its keys written once.
  if (envelope.head == kValueHead) {
    if (auto table = reply_table(envelope.body)) envelope = {kTableHead, std::move(*table), "}"};
  }
  post_to_gtk_thread([window = route.window, gate = route.gate, reply = route.reply, context = route.context,
                      page = route.page, envelope = std::move(envelope)]() mutable {
    gtk_thread.assert_held();
    if (gate->open()) window->reply_by_fetch(reply, context, std::move(envelope), page);
  });
}

void MainWindow::reply(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& envelope) {
  // One script string: the page parses it itself, in its own process.
  JSCValue* value = jsc_value_new_string(context, envelope.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(reply);
  g_object_unref(context);
}

void MainWindow::reply_by_fetch(WebKitScriptMessageReply* reply, JSCContext* context, ReplyEnvelope envelope,
                                uint64_t page) {
  gchar* id = g_uuid_string_random();
  std::string path = std::string(kReplyPath) + id;
  g_free(id);
  const std::string pointer = nlohmann::json{{"ok", true}, {"fetch", path}}.dump();
  if (!replies_.leave(std::move(path), std::move(envelope), page)) {
    // The page that asked has been replaced; the reply is let go unread.
    this->reply(reply, context, error_envelope("The page that asked has gone.", ErrorCode::not_found));
    return;
  }
  this->reply(reply, context, pointer);
}

void MainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
  gtk_thread.assert_held();
  // A page that goes away never fetches what was left for it.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<MainWindow*>(self_ptr)->replies_.new_page();
}

bool MainWindow::is_own_uri(const std::string& uri) const {
#ifdef QUILLOMERE_AUTOMATION
  if (const char* start = automation_start_uri(); options_.automation && start != nullptr && uri == start) return true;
#endif
  if (options_.context->development) return starts_with(uri, kDevServer);
  return starts_with(uri, (std::string(kPageOrigin) + "/").c_str()) || uri == kPageOrigin;
}

void MainWindow::open_outside(const std::string& uri) {
  const std::string scheme = scheme_of(uri);
  if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") return;
  if (app_ == nullptr) return;
  if (Status s = app_->platform().open_url(uri); !s.ok())
    std::fprintf(stderr, "could not open %s: %s\n", uri.c_str(), s.error().c_str());
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self_ptr) {
  gtk_thread.assert_held();
  auto* self = static_cast<MainWindow*>(self_ptr);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && self->is_own_uri(uri)) {
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD) {
      // The page shown goes: it writes what it holds first, and the reload is
      // let through once it has (the decision is made later, on its answer).
      g_object_ref(decision);
      self->save_page_then([decision] {
        webkit_policy_decision_use(decision);
        g_object_unref(decision);
      });
      return TRUE;
    }
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Everything else stays out of the view; a link the person followed opens
  // with the system's handler when it is a web, mail or telephone link.
  if (webkit_navigation_action_is_user_gesture(action)) self->open_outside(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* MainWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

gboolean MainWindow::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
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
