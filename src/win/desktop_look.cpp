/*
 * Reads two GTK settings into a small JSON record and reports when that record changes. The
 * watcher keeps the last record; GTK's notify signals make it read again and compare.
 */
#include "win/desktop_look.h"

#include <exception>
#include <string>
#include <string_view>

#include "base/glib_handles.h"
#include "base/log.h"

namespace vorlin {

// Case matters, and "-hc" counts only at the end or before another dash: "Adwaita-hc-dark"
// matches, "Adwaita-hcx" does not.
bool highContrastTheme(const char* name) {
  if (!name) return false;
  std::string_view n(name);
  return n.find("HighContrast") != std::string_view::npos || n.ends_with("-hc") ||
         n.find("-hc-") != std::string_view::npos;
}

Json desktopLook(GtkSettings* settings) {
  gboolean animations = TRUE;
  gchar* theme = nullptr;
  if (settings)
    g_object_get(settings, "gtk-enable-animations", &animations, "gtk-theme-name", &theme, nullptr);
  // g_object_get returns a copy of the name, which must live until the next line has read it.
  CharPtr owned(theme);
  return Json{{"reduceMotion", !animations}, {"highContrast", highContrastTheme(theme)}};
}

DesktopLookWatcher::DesktopLookWatcher(const Events& events)
    : events_(events), settings_(gtk_settings_get_default()), last_(desktopLook(settings_)) {
  if (!settings_) return;
  auto changed = +[](GObject*, GParamSpec*, gpointer self) noexcept {
    auto* w = static_cast<DesktopLookWatcher*>(self);
    try {
      Json now = desktopLook(w->settings_);
      // Going from one ordinary theme to another gives an equal record, so nothing is sent.
      if (now == w->last_) return;
      w->last_ = now;
      w->events_.emit("desktop-look", now);
    } catch (const std::exception& e) {
      // Out of memory for a two-field record: the page keeps the look it has.
      logWarning(std::string("the desktop's look could not be sent: ") + e.what());
    }
  };
  g_signal_connect(settings_, "notify::gtk-enable-animations", G_CALLBACK(changed), this);
  g_signal_connect(settings_, "notify::gtk-theme-name", G_CALLBACK(changed), this);
}

DesktopLookWatcher::~DesktopLookWatcher() {
  // The settings object can outlive the watcher; a handler left connected would get a dangling
  // pointer.
  if (settings_) g_signal_handlers_disconnect_by_data(settings_, this);
}

}  // namespace vorlin
