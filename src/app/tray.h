#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "win/island_state.h"

namespace vorlin {

struct TrayActions {
  std::function<void()> applyVisibility;
  std::function<void()> openSettings;  // emits "open-settings"
  std::function<void()> quit;
};

// The status-notifier icon with its menu: Settings, Hide/Show island, Quit Vorlin. Lives for the
// whole run; its menu events arrive on the main thread. A desktop without a tray host still
// exports the menu, so the island keeps working.
class Tray {
 public:
  Tray(IslandState& state, TrayActions actions);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Shows the island the user hid here (a second start asks for it).
  void showIsland();

 private:
  static void onSettings(GtkMenuItem*, gpointer self) noexcept;
  static void onToggle(GtkMenuItem*, gpointer self) noexcept;
  static void onQuit(GtkMenuItem*, gpointer self) noexcept;
  void syncToggleLabel();

  IslandState& state_;
  TrayActions actions_;
  GtkWidget* toggle_ = nullptr;
  GObject* indicator_ = nullptr;  // owns the menu
};

// The app icon as SVG text, for the window and the tray.
extern const char* const kAppIconSvg;

}  // namespace vorlin
