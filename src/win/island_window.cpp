#include "win/island_window.h"

#include <X11/Xlib.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk-layer-shell.h>

#include <string_view>
#include <vector>

#include "base/handle.h"
#include "base/identity.h"

namespace vorlin {
namespace {

// The app icon (the same picture as the tray's SVG), drawn with cairo: loading the SVG would map
// the SVG renderer's library for one small picture.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -G_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, G_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

// WM_PROTOCOLS as GDK set them, less WM_TAKE_FOCUS.
void offerNoTakeFocus(GtkWidget* widget, gpointer) noexcept {
  GdkWindow* gw = gtk_widget_get_window(widget);
  GdkDisplay* d = gdk_window_get_display(gw);
  Display* dpy = GDK_DISPLAY_XDISPLAY(d);
  const Window xid = gdk_x11_window_get_xid(gw);
  const Atom takeFocus = gdk_x11_get_xatom_by_name_for_display(d, "WM_TAKE_FOCUS");
  Atom* set = nullptr;
  int n = 0;
  if (!XGetWMProtocols(dpy, xid, &set, &n)) return;
  std::vector<Atom> kept;
  for (int i = 0; i < n; ++i) {
    if (set[i] != takeFocus) kept.push_back(set[i]);
  }
  XFree(set);
  XSetWMProtocols(dpy, xid, kept.data(), static_cast<int>(kept.size()));
}

void setWindowIcon(GtkWindow* window) {
  constexpr int kSize = 64;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  roundedRect(cr, 4, 20, 56, 24, 12);
  cairo_set_source_rgb(cr, 0x11 / 255.0, 0x11 / 255.0, 0x11 / 255.0);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0xf5 / 255.0, 0xf5 / 255.0, 0xf7 / 255.0);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  cairo_arc(cr, 20, 32, 5, 0, 2 * G_PI);
  cairo_set_source_rgb(cr, 0x30 / 255.0, 0xd1 / 255.0, 0x58 / 255.0);
  cairo_fill(cr);
  roundedRect(cr, 30, 29, 20, 6, 3);
  cairo_set_source_rgb(cr, 0xf5 / 255.0, 0xf5 / 255.0, 0xf7 / 255.0);
  cairo_fill(cr);
  cairo_destroy(cr);
  if (GdkPixbuf* icon = gdk_pixbuf_get_from_surface(surface, 0, 0, kSize, kSize)) {
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
  }
  cairo_surface_destroy(surface);
}

}  // namespace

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
                                                // (on GNOME: see takeFocusOnlyOnPress)
  gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_default_size(window_, 180, 74);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w))) {
    gtk_widget_set_visual(w, rgba);
  }
  gtk_widget_set_app_paintable(w, TRUE);
  // The body is centred in the window: its shape follows the window's width.
  g_signal_connect(w, "size-allocate",
                   G_CALLBACK(+[](GtkWidget*, GdkRectangle*, gpointer self) noexcept {
                     static_cast<IslandWindow*>(self)->applyShape();
                   }),
                   this);
  g_signal_connect(gtk_widget_get_screen(w), "composited-changed",
                   G_CALLBACK(+[](GdkScreen*, gpointer self) noexcept {
                     static_cast<IslandWindow*>(self)->applyShape();
                   }),
                   this);
  // Closing from a window manager's shortcut would leave a running app with no island.
  g_signal_connect(w, "delete-event", G_CALLBACK(gtk_true), nullptr);
  setWindowIcon(window_);
  GdkDisplay* display = gtk_widget_get_display(w);
  if (GDK_IS_WAYLAND_DISPLAY(display) && gtk_layer_is_supported()) {
    becomeLayerSurface();
  } else if (GDK_IS_X11_DISPLAY(display)) {
    const char* wm = gdk_x11_screen_get_window_manager_name(gtk_widget_get_screen(w));
    if (std::string_view(wm ? wm : "") == "GNOME Shell") takeFocusOnlyOnPress();
  }
}

// On GNOME the keyboard comes only with a press into the island: mutter gives the focus on its
// own to the top window that accepts it when the focused one closes, and to a window clicked
// anywhere in its area (mutter 43 takes that as the whole X window, not its input shape); GDK
// takes it whenever asked with WM_TAKE_FOCUS. So the island accepts none and offers no
// WM_TAKE_FOCUS; a press into it asks for the focus with the press's time, and once the focus has
// gone it accepts none again. (Other window managers give it on a click into the island only,
// and openbox clears the active window for a click into one that accepts none, which would leave
// nothing to give the keys back to.)
void IslandWindow::takeFocusOnlyOnPress() {
  GtkWidget* w = GTK_WIDGET(window_);
  gtk_window_set_accept_focus(window_, FALSE);
  g_signal_connect_after(w, "realize", G_CALLBACK(offerNoTakeFocus), nullptr);
  GtkGesture* press = gtk_gesture_multi_press_new(w);
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
  g_signal_connect(
      press, "pressed",
      G_CALLBACK(+[](GtkGestureMultiPress*, int, double, double, gpointer self) noexcept {
        static_cast<IslandWindow*>(self)->takeFocus(gtk_get_current_event_time());
      }),
      this);
  controllers_ = {G_OBJECT(press)};
  g_signal_connect(w, "focus-out-event",
                   G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) noexcept -> gboolean {
                     gtk_window_set_accept_focus(GTK_WINDOW(widget), FALSE);
                     return FALSE;
                   }),
                   nullptr);
}

void IslandWindow::takeFocus(uint32_t time) {
  GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!own || gtk_window_is_active(window_)) return;
  gtk_window_set_accept_focus(window_, TRUE);
  gdk_window_focus(own, time);  // as the user asked: _NET_ACTIVE_WINDOW with the press's time
}

void IslandWindow::becomeLayerSurface() {
  layer_ = true;
  gtk_layer_init_for_window(window_);
  gtk_layer_set_namespace(window_, "vorlin");
  // Above full-screen windows too, at the top edge only: the compositor centres it, keeps it
  // below the panels that reserve room, and makes none for it.
  gtk_layer_set_layer(window_, GTK_LAYER_SHELL_LAYER_OVERLAY);
  gtk_layer_set_anchor(window_, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
  gtk_layer_set_exclusive_zone(window_, 0);
  gtk_layer_set_keyboard_mode(window_, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  // The keyboard stays with the user's window. A click into the island (a settings field, the
  // notes editor) asks for it where the compositor can give it on demand, and it goes back when
  // the pointer leaves. The island offers it on demand as soon as the pointer is over it: sway
  // 1.10 decides at the press whether the surface takes the keyboard, so a mode asked for in the
  // press came one click late. (Layer-shell 3, as on KDE Plasma 5.27, has no on-demand mode:
  // there the compositor focuses the island on a click by itself.)
  if (gtk_layer_get_protocol_version() < 4) return;
  GtkWidget* w = GTK_WIDGET(window_);
  gtk_widget_add_events(w, GDK_ENTER_NOTIFY_MASK);
  g_signal_connect(
      w, "enter-notify-event",
      G_CALLBACK(+[](GtkWidget*, GdkEventCrossing* e, gpointer self) noexcept -> gboolean {
        if (e->detail != GDK_NOTIFY_INFERIOR) {
          gtk_layer_set_keyboard_mode(static_cast<IslandWindow*>(self)->window_,
                                      GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
        }
        return FALSE;
      }),
      this);
  GtkGesture* press = gtk_gesture_multi_press_new(w);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
  g_signal_connect(
      press, "pressed",
      G_CALLBACK(+[](GtkGestureMultiPress*, int, double, double, gpointer self) noexcept {
        gtk_layer_set_keyboard_mode(static_cast<IslandWindow*>(self)->window_,
                                    GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
      }),
      this);
  // The pointer leaving the window: the toplevel's own crossing event (a motion controller on it
  // hears only crossings of the toplevel's own area, never those that start over the web view).
  gtk_widget_add_events(w, GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(
      w, "leave-notify-event",
      G_CALLBACK(+[](GtkWidget*, GdkEventCrossing* e, gpointer self) noexcept -> gboolean {
        if (e->detail != GDK_NOTIFY_INFERIOR) {
          gtk_layer_set_keyboard_mode(static_cast<IslandWindow*>(self)->window_,
                                      GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
        }
        return FALSE;
      }),
      this);
  controllers_ = {G_OBJECT(press)};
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
  const int w = std::max(1, r.width / f->scale), h = std::max(1, r.height / f->scale);
  if (layer_) {
    // A layer surface is placed by the compositor; its size is what the window asks for (the
    // web view asks for none of its own).
    gtk_widget_set_size_request(GTK_WIDGET(window_), w, h);
  } else {
    gtk_window_move(window_, r.x / f->scale, r.y / f->scale);
  }
  gtk_window_resize(window_, w, h);
}

void IslandWindow::applyIslandVisibility() {
  if (state_.hiddenByUser || state_.hiddenByInterface) {
    gtk_widget_hide(GTK_WIDGET(window_));
  } else {
    gtk_widget_show(GTK_WIDGET(window_));
  }
}

void IslandWindow::setBody(const IslandBody& body) {
  if (body_ == body) return;
  body_ = body;
  shapedWidth_ = -1;
  applyShape();
}

void IslandWindow::applyShape() {
  if (!body_ || window_ == nullptr) return;
  GtkWidget* w = GTK_WIDGET(window_);
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  bool composited = gdk_screen_is_composited(gtk_widget_get_screen(w));
  if (width == shapedWidth_ && composited == shapedComposited_) return;
  shapedWidth_ = width;
  shapedComposited_ = composited;
  Handle<cairo_region_t, cairo_region_destroy> region(cairo_region_create());
  for (const Rect& r : bodyRows(*body_, width)) {
    cairo_rectangle_int_t rect{r.x, r.y, r.width, r.height};
    cairo_region_union_rectangle(region.get(), &rect);
  }
  gtk_widget_input_shape_combine_region(w, region.get());
  // With a compositor the margins are transparent and the shadow is drawn there; without one
  // they would be black.
  gtk_widget_shape_combine_region(w, composited ? nullptr : region.get());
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

namespace {

// A panel that appears or grows changes the work area without changing any monitor: X tells
// only through the root window's _NET_WORKAREA property. Its _NET_ACTIVE_WINDOW tells which
// window the user was in before the island, to give the keys back to.
GdkFilterReturn onRootEvent(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  auto* e = static_cast<XEvent*>(xevent);
  if (e->type != PropertyNotify) return GDK_FILTER_CONTINUE;
  GdkDisplay* d = gdk_display_get_default();
  if (e->xproperty.atom == gdk_x11_get_xatom_by_name_for_display(d, "_NET_WORKAREA")) {
    static_cast<IslandWindow*>(self)->checkMonitor();
  } else if (e->xproperty.atom == gdk_x11_get_xatom_by_name_for_display(d, "_NET_ACTIVE_WINDOW")) {
    static_cast<IslandWindow*>(self)->noteActiveWindow();
  }
  return GDK_FILTER_CONTINUE;
}

// The root window's _NET_ACTIVE_WINDOW, 0 when none or unreadable.
Window activeWindow(GdkDisplay* d, Window root) {
  Display* dpy = GDK_DISPLAY_XDISPLAY(d);
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(d);
  int status =
      XGetWindowProperty(dpy, root, gdk_x11_get_xatom_by_name_for_display(d, "_NET_ACTIVE_WINDOW"),
                         0, 1, False, AnyPropertyType, &type, &format, &n, &after, &data);
  gdk_x11_display_error_trap_pop_ignored(d);
  Window w = 0;
  if (status == Success && data && format == 32 && n == 1)
    w = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return w;
}

}  // namespace

void IslandWindow::followMonitorChanges() {
  checkMonitor();  // the first reading is only remembered
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  auto changed =
      +[](GdkScreen*, gpointer self) noexcept { static_cast<IslandWindow*>(self)->checkMonitor(); };
  g_signal_connect(screen, "monitors-changed", G_CALLBACK(changed), this);
  g_signal_connect(screen, "size-changed", G_CALLBACK(changed), this);
  if (GDK_IS_X11_DISPLAY(gdk_screen_get_display(screen))) {
    root_ = gdk_screen_get_root_window(screen);
    gdk_window_set_events(
        root_, static_cast<GdkEventMask>(gdk_window_get_events(root_) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(root_, onRootEvent, this);
    noteActiveWindow();
  }
  safetyCheck_ = g_timeout_add_seconds(
      10,
      +[](gpointer self) noexcept -> gboolean {
        static_cast<IslandWindow*>(self)->checkMonitor();
        return G_SOURCE_CONTINUE;
      },
      this);
}

void IslandWindow::noteActiveWindow() {
  GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!root_ || !own) return;
  GdkDisplay* d = gdk_window_get_display(root_);
  // None counts: the desktop itself, or (under XWayland) a Wayland window, which no X request
  // can activate; the keys are then left where they are.
  Window active = activeWindow(d, gdk_x11_window_get_xid(root_));
  if (active != gdk_x11_window_get_xid(own)) previousActive_ = active;
}

bool IslandWindow::giveBackFocus() {
  if (layer_) {
    gtk_layer_set_keyboard_mode(window_, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
    return true;
  }
  GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!root_ || !own || !previousActive_ || !gtk_window_is_active(window_)) return false;
  GdkDisplay* d = gdk_window_get_display(root_);
  Display* dpy = GDK_DISPLAY_XDISPLAY(d);
  // The window may have closed or been minimised since.
  XWindowAttributes attrs{};
  gdk_x11_display_error_trap_push(d);
  bool viewable =
      XGetWindowAttributes(dpy, previousActive_, &attrs) && attrs.map_state == IsViewable;
  gdk_x11_display_error_trap_pop_ignored(d);
  if (!viewable) return false;
  Time when = gdk_x11_display_get_user_time(d);
  if (gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(root_),
                                          gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"))) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = previousActive_;
    e.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(d, "_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // from a pager: the user asked for it, no focus-stealing check
    e.xclient.data.l[1] = static_cast<long>(when);
    e.xclient.data.l[2] = static_cast<long>(gdk_x11_window_get_xid(own));
    XSendEvent(dpy, gdk_x11_window_get_xid(root_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
  } else {
    gdk_x11_display_error_trap_push(d);
    XSetInputFocus(dpy, previousActive_, RevertToPointerRoot, when);
    gdk_x11_display_error_trap_pop_ignored(d);
  }
  XFlush(dpy);
  return true;
}

void IslandWindow::destroy() {
  if (safetyCheck_) g_source_remove(safetyCheck_);
  safetyCheck_ = 0;
  if (root_) gdk_window_remove_filter(root_, onRootEvent, this);
  root_ = nullptr;
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  g_signal_handlers_disconnect_by_data(screen, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  for (GObject* c : controllers_) g_object_unref(c);
  controllers_.clear();
  gtk_widget_destroy(GTK_WIDGET(window_));
  window_ = nullptr;
}

}  // namespace vorlin
