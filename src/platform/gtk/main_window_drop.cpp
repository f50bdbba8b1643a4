// Files dragged over the window: GTK's drag signals turned into the page's
// events quill://drag-enter, quill://drag-over, quill://drag-leave and
// quill://drag-drop with absolute paths, so a drop never navigates the view.
// A leave is held back until the next main-loop turn, since GTK reports one
// just before every drop. See main_window.h.
#include "platform/gtk/main_window.h"

namespace quill {
namespace {

void emit_json(App* app, const char* event, const nlohmann::json& payload) {
  if (app != nullptr) app->platform().emit(event, payload);
}

// Hands a drop's paths to the page, when it has any, and tells GTK whether the
// drop was taken.
void finish_drop(App* app, GdkDragContext* context, const std::vector<std::string>& paths,
                 const nlohmann::json& position, guint time) {
  if (!paths.empty()) emit_json(app, "quill://drag-drop", {{"paths", paths}, {"position", position}});
  gtk_drag_finish(context, paths.empty() ? FALSE : TRUE, FALSE, time);
}

}  // namespace

void MainWindow::Drag::track(GdkDragContext* over, int at_x, int at_y) {
  if (context != over) {
    *this = Drag{};
    context = over;
  }
  leave_pending = false;
  x = at_x;
  y = at_y;
}

void MainWindow::Drag::request_paths(GtkWidget* widget, guint at_time) {
  requested = true;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), at_time);
}

gboolean MainWindow::on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                    gpointer self_ptr) {
  gtk_thread.assert_held();
  auto* self = static_cast<MainWindow*>(self_ptr);
  Drag& d = self->drag_;
  d.track(context, x, y);
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  if (!d.requested) {
    d.request_paths(widget, time);
  } else if (d.paths && !d.paths->empty()) {
    emit_json(self->app_, "quill://drag-over", {{"position", {{"x", x}, {"y", y}}}});
  }
  return TRUE;
}

void MainWindow::on_drag_leave(GtkWidget*, GdkDragContext* context, guint, gpointer self_ptr) {
  gtk_thread.assert_held();
  auto* self = static_cast<MainWindow*>(self_ptr);
  if (self->drag_.context != context) return;
  // GTK sends a leave just before every drop; the leave counts only when no
  // drop follows it.
  self->drag_.leave_pending = true;
  g_idle_add(finish_leave, self);
}

gboolean MainWindow::finish_leave(gpointer self_ptr) {
  gtk_thread.assert_held();
  auto* self = static_cast<MainWindow*>(self_ptr);
  if (self->drag_.leave_pending) {
    const bool announced = self->drag_.paths && !self->drag_.paths->empty();
    self->drag_ = Drag{};
    if (announced) emit_json(self->app_, "quill://drag-leave", nullptr);
  }
  return G_SOURCE_REMOVE;
}

gboolean MainWindow::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                  gpointer self_ptr) {
  gtk_thread.assert_held();
  auto* self = static_cast<MainWindow*>(self_ptr);
  Drag& d = self->drag_;
  d.track(context, x, y);
  d.dropping = true;
  d.time = time;
  if (d.paths) {
    finish_drop(self->app_, context, *d.paths, {{"x", x}, {"y", y}}, time);
    d = Drag{};
  } else if (!d.requested) {
    d.request_paths(widget, time);
  }
  return TRUE;
}

void MainWindow::on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                              guint time, gpointer self_ptr) {
  gtk_thread.assert_held();
  auto* self = static_cast<MainWindow*>(self_ptr);
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  Drag& d = self->drag_;
  if (d.context != context) return;
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(data); uris != nullptr) {
    for (gchar** u = uris; *u != nullptr; ++u) {
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr); path != nullptr) {
        paths.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  d.paths = paths;
  const nlohmann::json position = {{"x", d.x}, {"y", d.y}};
  if (d.dropping) {
    finish_drop(self->app_, context, paths, position, time);
    d = Drag{};
  } else if (!paths.empty()) {
    emit_json(self->app_, "quill://drag-enter", {{"paths", paths}, {"position", position}});
  }
}

}  // namespace quill
