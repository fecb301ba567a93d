#include "win/island_window.h"

#include "app/identity.h"

namespace vorlin {

IslandWindow::IslandWindow(IslandState& state) : state_(state) {
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window_ = GTK_WINDOW(w);
  gtk_window_set_title(window_, kProductName);
  gtk_window_set_role(window_, "island");
  gtk_window_set_decorated(window_, FALSE);
  // Left resizable: a fixed-size GTK window takes the web view's natural size and ignores
  // resize requests. Without decorations there are no handles to resize it by hand.
  gtk_window_set_resizable(window_, TRUE);
  gtk_window_set_keep_above(window_, TRUE);
  gtk_window_set_skip_taskbar_hint(window_, TRUE);
  gtk_window_set_skip_pager_hint(window_, TRUE);
  gtk_window_set_focus_on_map(window_, FALSE);  // showing never steals the focus
  gtk_window_set_accept_focus(window_, TRUE);   // but a click lets the settings take typing
  gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_default_size(window_, 180, 74);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w))) {
    gtk_widget_set_visual(w, rgba);
  }
  gtk_widget_set_app_paintable(w, TRUE);
  // Closing from a window manager's shortcut would leave a running app with no island.
  g_signal_connect(w, "delete-event", G_CALLBACK(gtk_true), nullptr);
}

GdkMonitor* IslandWindow::monitor(bool primaryFallback) const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_))) {
    if (GdkMonitor* m = gdk_display_get_monitor_at_window(display, gw)) return m;
  }
  if (!primaryFallback) return nullptr;
  if (GdkMonitor* m = gdk_display_get_primary_monitor(display)) return m;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

std::optional<MonitorFacts> IslandWindow::facts(bool primaryFallback) const {
  GdkMonitor* m = monitor(primaryFallback);
  if (m == nullptr) return std::nullopt;
  GdkRectangle wa;
  gdk_monitor_get_workarea(m, &wa);
  int scale = std::max(1, gdk_monitor_get_scale_factor(m));
  // GDK speaks in logical pixels; the placement rule works in physical ones.
  return MonitorFacts{{wa.x * scale, wa.y * scale, wa.width * scale, wa.height * scale}, scale};
}

void IslandWindow::placeIsland(uint32_t width, uint32_t height) {
  state_.width = width;
  state_.height = height;
  auto f = facts(true);
  if (!f) return;  // no monitor: the watcher places it once one appears
  Rect r = islandPlacement(width, height, f->workArea, f->scale);
  gtk_window_move(window_, r.x / f->scale, r.y / f->scale);
  gtk_window_resize(window_, std::max(1, r.width / f->scale), std::max(1, r.height / f->scale));
}

void IslandWindow::applyIslandVisibility() {
  if (state_.hiddenByUser || state_.hiddenByInterface) {
    gtk_widget_hide(GTK_WIDGET(window_));
  } else {
    gtk_widget_show(GTK_WIDGET(window_));
  }
}

void IslandWindow::checkMonitor() {
  auto f = facts(false);
  if (!f || f == lastFacts_) return;
  lastFacts_ = f;
  if (firstReading_) {
    firstReading_ = false;
    return;
  }
  placeIsland(state_.width, state_.height);
}

void IslandWindow::followMonitorChanges() {
  checkMonitor();  // the first reading is only remembered
  auto check = +[](gpointer self) -> gboolean {
    static_cast<IslandWindow*>(self)->checkMonitor();
    return G_SOURCE_CONTINUE;
  };
  g_timeout_add(1500, check, this);
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  auto changed =
      +[](GdkScreen*, gpointer self) { static_cast<IslandWindow*>(self)->checkMonitor(); };
  g_signal_connect(screen, "monitors-changed", G_CALLBACK(changed), this);
  g_signal_connect(screen, "size-changed", G_CALLBACK(changed), this);
}

}  // namespace vorlin
