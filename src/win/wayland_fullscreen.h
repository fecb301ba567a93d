#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "base/service.h"

namespace vorlin {

// The "fullscreen" event on a wlroots compositor (sway, Hyprland…), from its foreign-toplevel
// list, and on KWin, from KDE's window management list: true while an active window on the
// island's output (on KWin: on any output) is full screen. Runs on the GTK main
// thread, on GDK's own Wayland connection. Nothing when the compositor does not offer the list.
std::unique_ptr<Service> startWaylandFullscreenWatcher(const ServiceContext& ctx,
                                                       GtkWindow* island);

}  // namespace vorlin
