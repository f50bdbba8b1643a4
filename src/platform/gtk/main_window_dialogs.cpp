// The native dialogs of the window: the page's "plugin:dialog|open" and
// "plugin:dialog|save" calls shown as GTK's own file choosers, modal over the
// window, their answer (a path, a list of paths, or null when cancelled)
// handed back as the call's envelope. See main_window.h.
#include <cstring>

#include "platform/gtk/main_window.h"
#include "platform/gtk/reply_store.h"

namespace quill {

// Returns before the user has chosen: the chooser is shown without blocking, and the response
// handler sends the answer on a later main-loop turn. Every path hands the reply and context to
// reply(), which gives up the references on_message took.
void MainWindow::run_dialog(const std::string& kind, const nlohmann::json& options, WebKitScriptMessageReply* reply,
                            JSCContext* context) {
  if (kind != "open" && kind != "save") {
    this->reply(reply, context, error_envelope("Command plugin:dialog|" + kind + " not found", ErrorCode::not_found));
    return;
  }
  // A key that is missing or holds another type gives empty text here and false in flag, so a
  // malformed option falls back to the default instead of throwing.
  auto text = [&](const char* key) {
    auto it = options.find(key);
    return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  auto flag = [&](const char* key) {
    auto it = options.find(key);
    return it != options.end() && it->is_boolean() && it->get<bool>();
  };
#ifdef QUILLOMERE_AUTOMATION
  // A queued answer takes the chooser's place, one per call and in the order queued; an unknown
  // kind has already returned above and uses none up.
  if (!dialog_answers_.empty()) {
    nlohmann::json value = std::move(dialog_answers_.front());
    dialog_answers_.pop_front();
    this->reply(reply, context, nlohmann::json{{"ok", true}, {"value", value}}.dump());
    return;
  }
#endif
  const bool save = kind == "save";
  const bool directory = !save && flag("directory");
  const bool multiple = !save && flag("multiple");
  const std::string title = text("title");
  GtkFileChooserAction action =
      save ? GTK_FILE_CHOOSER_ACTION_SAVE
           : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), window_, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple ? TRUE : FALSE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);

  const std::string default_path = text("defaultPath");
  if (!default_path.empty()) {
    std::error_code ec;
    const std::filesystem::path p(default_path);
    // The error_code overload gives false for a missing path instead of throwing. For a save, a
    // new "/data/a.txt" opens the folder "/data" with "a.txt" filled in, while a bare "a.txt" sets
    // just the name.
    if (std::filesystem::is_directory(p, ec)) {
      gtk_file_chooser_set_current_folder(chooser, p.c_str());
    } else if (save) {
      if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, p.c_str());
    }
  }
  if (auto filters = options.find("filters"); filters != options.end() && filters->is_array()) {
    for (const auto& f : *filters) {
      if (!f.is_object()) continue;
      GtkFileFilter* filter = gtk_file_filter_new();
      if (f.contains("name") && f["name"].is_string())
        gtk_file_filter_set_name(filter, f["name"].get<std::string>().c_str());
      if (f.contains("extensions") && f["extensions"].is_array()) {
        for (const auto& e : f["extensions"]) {
          if (!e.is_string()) continue;
          const std::string ext = e.get<std::string>();
          gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
          // Patterns are matched with case, so "png" is added as both "*.png" and "*.PNG".
          gchar* upper = g_ascii_strup(ext.c_str(), -1);
          gtk_file_filter_add_pattern(filter, (std::string("*.") + upper).c_str());
          g_free(upper);
        }
      }
      gtk_file_chooser_add_filter(chooser, filter);
    }
  }

  // Carries what the handler needs past the end of run_dialog. The handler's unique_ptr frees it,
  // so the handler must run once for a dialog.
  struct Pending {
    MainWindow* self;
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    bool multiple;
  };
  auto* pending = new Pending{this, reply, context, multiple};
  auto on_response = [](GtkNativeDialog* d, gint response, gpointer data) {
    gtk_thread.assert_held();
    std::unique_ptr<Pending> p(static_cast<Pending*>(data));
    nlohmann::json value = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
      GtkFileChooser* c = GTK_FILE_CHOOSER(d);
      if (p->multiple) {
        value = nlohmann::json::array();
        // The list and its strings belong to the caller: the loop frees the strings, and
        // g_slist_free then frees just the links.
        GSList* names = gtk_file_chooser_get_filenames(c);
        for (GSList* n = names; n != nullptr; n = n->next) {
          value.push_back(static_cast<char*>(n->data));
          g_free(n->data);
        }
        g_slist_free(names);
      } else if (gchar* name = gtk_file_chooser_get_filename(c); name != nullptr) {
        value = name;
        g_free(name);
      }
    }
    // File names need not be valid UTF-8, and a plain dump throws on such bytes; the replace
    // handler writes U+FFFD instead, so they cannot raise an exception inside a GTK callback.
    const std::string envelope =
        nlohmann::json{{"ok", true}, {"value", value}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    p->self->reply(p->reply, p->context, envelope);
    // Drops the reference gtk_file_chooser_native_new gave, which kept the chooser alive while it
    // was shown.
    g_object_unref(d);
  };
  // A lambda without captures converts to a plain function pointer, which G_CALLBACK can cast; the
  // state therefore travels through pending.
  void (*respond)(GtkNativeDialog*, gint, gpointer) = on_response;
  g_signal_connect(dialog, "response", G_CALLBACK(respond), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace quill
