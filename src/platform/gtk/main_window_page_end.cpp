// When the page's process ends without the window asking: the reason goes
// to standard error, and the page is loaded again with ?reloaded=<reason>,
// or, the third time within a minute, the window gives up on it: protected
// records are locked and a plain GTK screen takes the view's place, saying
// what happened, with a way to quit (platform/page_losses.h decides which).
// See main_window.h.
#include <cstdio>
#include <string>

#include "platform/gtk/main_window.h"
#include "vault/vault_ops.h"

namespace quill {

void MainWindow::on_page_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self_ptr) {
  gtk_thread.assert_held();
  auto* self = static_cast<MainWindow*>(self_ptr);
  PageEnd end = PageEnd::crashed;
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) end = PageEnd::out_of_memory;
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) end = PageEnd::ended_by_program;
  std::fprintf(stderr, "the window's page process ended: %s\n", std::string(page_end_phrase(end)).c_str());
  switch (self->losses_.record(end, g_get_monotonic_time() / 1000)) {
    case PageRecovery::reload:
      self->reload_after(end);
      break;
    case PageRecovery::give_up:
      self->give_up_after(end);
      break;
    case PageRecovery::nothing:
      break;
  }
}

void MainWindow::reload_after(PageEnd end) {
  std::fprintf(stderr, "the window's page is loaded again\n");
  webkit_web_view_load_uri(view_, page_uri(page_end_key(end)).c_str());
}

void MainWindow::give_up_after(PageEnd end) {
  std::fprintf(stderr, "the window's page ended %d times within a minute; it is not loaded again\n",
               PageLosses::kMaxLosses);
  given_up_ = true;
  // Nobody can see or lock the records without the page: protected ones are
  // locked, after the commands already handed over.
  if (commands_ && app_ != nullptr) commands_->post([app = app_] { lock_if_protected(*app); });
  if (frame_ == nullptr) return;
  gtk_widget_hide(GTK_WIDGET(view_));
  GtkWidget* message = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(message, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(message, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(message, 480, -1);
  GtkWidget* title = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(title), "<span size='large' weight='bold'>Quillomere's window stopped working</span>");
  gtk_label_set_xalign(GTK_LABEL(title), 0);
  const std::string body = "The page inside this window ended three times within a minute, the last time because " +
                           std::string(page_end_phrase(end)) +
                           ". It is not loaded again. Records protected by a passphrase are locked. "
                           "Quit Quillomere and open it again.";
  std::fprintf(stderr, "the window shows: %s\n", body.c_str());
  GtkWidget* text = gtk_label_new(body.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
  gtk_label_set_xalign(GTK_LABEL(text), 0);
  gtk_label_set_selectable(GTK_LABEL(text), TRUE);
  GtkWidget* quit = gtk_button_new_with_label("Quit Quillomere");
  gtk_widget_set_halign(quit, GTK_ALIGN_START);
  g_signal_connect_swapped(quit, "clicked", G_CALLBACK(gtk_widget_destroy), window_);
  gtk_box_pack_start(GTK_BOX(message), title, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(message), text, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(message), quit, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(frame_), message, TRUE, TRUE, 0);
  gtk_widget_show_all(message);
  gtk_widget_grab_focus(quit);
}

}  // namespace quill
