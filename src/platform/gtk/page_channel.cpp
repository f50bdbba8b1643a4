// The command channel between the page and the core: see page_channel.h.
#include "platform/gtk/page_channel.h"

#include <libsoup/soup.h>

#include <cstring>
#include <memory>
#include <utility>

#include "platform/gtk/main_window.h"

namespace quill {
namespace {

// This head also marks the kind of answer: post_reply compares against it to find JSON values, and
// puts kTableHead in its place when the body becomes a table.
constexpr const char* kValueHead = "{\"ok\":true,\"value\":";
constexpr const char* kTableHead = "{\"ok\":true,\"table\":";

}  // namespace

// Builds the envelope in three pieces, so a large body is moved rather than copied into a longer
// string. The text of a Json answer is spliced in unparsed and must already be valid JSON: "[1]"
// becomes {"ok":true,"value":[1]}, 19 + 3 + 1 = 23 bytes.
ReplyEnvelope envelope_of(Answer answer) {
  switch (answer.kind) {
    case CommandReply::Kind::Json:
      return {kValueHead, std::move(answer.text), "}"};
    case CommandReply::Kind::Bytes: {
      // Base64 characters need no escaping inside a JSON string; three bytes become four
      // characters.
      gchar* b64 = g_base64_encode(answer.bytes.data(), answer.bytes.size());
      ReplyEnvelope out{"{\"ok\":true,\"bytes\":\"", b64, "\"}"};
      g_free(b64);
      return out;
    }
    case CommandReply::Kind::Error:
      // error_envelope already writes a whole envelope, so head and tail stay empty.
      return {{}, error_envelope(answer.text, answer.code), {}};
  }
  return {{}, error_envelope("the answer could not be read", ErrorCode::failed), {}};
}

// The string is moved to the heap before its data pointer is taken, since a short string may keep
// its characters inside the object itself. The bytes point into it without a copy, and the free
// function deletes it when the last reference goes.
GBytes* bytes_owning(std::string text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

// Paths under kReplyPath fetch an answer left by reply_by_fetch; other paths are looked up among
// the embedded assets. A null path counts as "/".
void MainWindow::serve_scheme(WebKitURISchemeRequest* request, gpointer self_ptr) {
  gtk_thread.assert_held();
  auto* self = static_cast<MainWindow*>(self_ptr);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string wanted = path != nullptr ? path : "/";
  if (wanted.starts_with(kReplyPath)) {
    self->serve_reply(request, wanted);
    return;
  }
  auto served = serve_embedded(self->options_.context->assets, wanted);
  if (!served.ok()) {
    finish_not_found(request, served.error());
    return;
  }
  // g_bytes_new copies the body, because served ends with this function while the stream may still
  // be read.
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

// Takes over the caller's reference to the stream and drops it once the response holds its own.
// The size must be the stream's exact byte count. The policy header is added for HTML alone, the
// other two whatever the content.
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
  // The size is taken before the loop, which moves the pieces away.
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

// The references taken here are given back by reply(), so a call must not reach it twice.
// answer_in_window goes first; a call it declines goes to the core together with the number of the
// page shown now, which later decides whether a fetched answer may still be left.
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

// Parsing with exceptions off turns bad text, or a null from jsc_value_to_json, into a discarded
// value, which fails the object test and gives nullopt. Missing args become an empty object; a
// held of -1, 2.5 or "7" becomes 0.
std::optional<MainWindow::PageCall> MainWindow::read_page_call(JSCValue* value) {
  gchar* text = jsc_value_to_json(value, 0);
  nlohmann::json call = nlohmann::json::parse(text != nullptr ? text : "", nullptr, false);
  g_free(text);
  auto cmd = call.is_object() ? call.find("cmd") : call.end();
  if (!call.is_object() || cmd == call.end() || !cmd->is_string()) return std::nullopt;
  auto held = call.find("held");
  return PageCall{cmd->get<std::string>(), call.contains("args") ? call["args"] : nlohmann::json::object(),
                  held != call.end() && held->is_number_unsigned() ? held->get<uint64_t>() : 0};
}

// True means the reply has been given, or will be by a dialog's handler, and the caller must not
// use it again.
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
  if (call.name.starts_with(kDialog)) {
    // "plugin:dialog|open" loses its 14-character prefix and leaves "open". Dialogs are handled
    // before the app_ check, so they do not depend on the core having started.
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
  // The route copies call.name, as the call itself is moved into the posted task below. Without a
  // ticket from the gate nothing is posted and the call is answered here.
  ReplyRoute route{this, gate_,   gate_->enter(), reply,     context,
                   page, tables_, call.name,      call.held, options_.context->development};
  if (!route.ticket) {
    this->reply(reply, context, error_envelope("Quillomere is closing.", ErrorCode::busy));
    return;
  }
  commands_->post([app = app_, table = table_, call = std::move(call), route = std::move(route)]() mutable {
    auto answer_on_gtk = [route = std::move(route)](Answer answer) { post_reply(route, std::move(answer)); };
    // When dispatch_command returns false, the not-found answer goes out through the same
    // callback, so the page still gets a reply for an unknown name.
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
  // Envelopes up to kInlineReplyBytes, and those of inline_only routes, cross as one joined
  // string; larger ones are left in the store for the page to fetch.
  if (envelope.size() <= kInlineReplyBytes || route.inline_only) {
    post_to_gtk_thread([window = route.window, gate = route.gate, reply = route.reply, context = route.context,
                        text = std::move(envelope).joined()] {
      gtk_thread.assert_held();
      // The gate is asked on the GTK thread, right before the raw window pointer is used; once it
      // is closed the window is not touched.
      if (gate->open()) window->reply(reply, context, text);
    });
    return;
  }
  // A long list of records crosses as a table, its keys written once and the
  // rows the page holds already named by their places.
  if (envelope.head == kValueHead) {
    if (auto table = route.tables->answer(route.page, route.command, route.held, std::move(envelope.body)))
      envelope = {kTableHead, std::move(*table), "}"};
  }
  post_to_gtk_thread([window = route.window, gate = route.gate, reply = route.reply, context = route.context,
                      page = route.page, envelope = std::move(envelope)]() mutable {
    gtk_thread.assert_held();
    if (gate->open()) window->reply_by_fetch(reply, context, std::move(envelope), page);
  });
}

// Uses up the references on_message took, so neither the reply nor the context may be used by the
// caller afterwards.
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
  // Written before path is moved into the store, and sent only after the envelope is in place, so
  // the page cannot ask for a path that is not there yet.
  const std::string pointer = nlohmann::json{{"ok", true}, {"fetch", path}}.dump();
  if (!replies_.leave(std::move(path), std::move(envelope), page)) {
    // The page that asked has been replaced; the reply is let go unread.
    this->reply(reply, context, error_envelope("The page that asked has gone.", ErrorCode::not_found));
    return;
  }
  this->reply(reply, context, pointer);
}

// At the commit the new document replaces the old one. An answer still being worked out for the
// earlier page is then refused by leave(), and reply_by_fetch sends a short error in its place.
void MainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
  gtk_thread.assert_held();
  // A page that goes away never fetches what was left for it.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<MainWindow*>(self_ptr)->replies_.new_page();
}

}  // namespace quill
