#pragma once

#include <gtk/gtk.h>

#include "base/events.h"
#include "base/json.h"

namespace vorlin {

// What the desktop asks of every program's looks, from GTK's settings (which follow GNOME's
// "Reduce animation" and "High contrast", and the XSETTINGS of other desktops):
// { reduceMotion, highContrast }.
Json desktopLook(GtkSettings* settings);
// A high-contrast theme by its name ("HighContrast", "HighContrastInverse", Adwaita's
// "Adwaita-hc"…).
bool highContrastTheme(const char* name);

// Sends "desktop-look" whenever one of them changes. Main thread; ends with its owner.
class DesktopLookWatcher {
 public:
  explicit DesktopLookWatcher(const Events& events);
  ~DesktopLookWatcher();
  DesktopLookWatcher(const DesktopLookWatcher&) = delete;
  DesktopLookWatcher& operator=(const DesktopLookWatcher&) = delete;
  // The look as last read (at the start, then at each change).
  const Json& current() const { return last_; }

 private:
  const Events& events_;
  GtkSettings* settings_;  // GTK's, not ours
  Json last_;
};

}  // namespace vorlin
