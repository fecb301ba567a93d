#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "win/island_state.h"
#include "win/placement.h"

namespace vorlin {

// The work area (physical pixels) and scale factor of one monitor.
struct MonitorFacts {
  Rect workArea;
  int scale = 1;
  bool operator==(const MonitorFacts&) const = default;
};

// The island's window: created hidden with its fixed attributes; the only code that moves,
// sizes, shows or hides it. Main thread only.
class IslandWindow {
 public:
  explicit IslandWindow(IslandState& state);
  IslandWindow(const IslandWindow&) = delete;
  IslandWindow& operator=(const IslandWindow&) = delete;
  // Destroys the window and stops following the monitor.
  void destroy();

  GtkWindow* window() const { return window_; }
  // A layer surface of a Wayland compositor (else an X11 window).
  bool layerSurface() const { return layer_; }
  IslandState& state() const { return state_; }

  // Stores the size, then centres the window at the top of its monitor's work area.
  void placeIsland(uint32_t width, uint32_t height);
  // Hidden while the user or the interface hides it; shown without taking the focus.
  void applyIslandVisibility();

  // The visible body: the window takes input only there, and without a compositor (where the
  // transparent margins would show black) it is cut to it. Kept through every size change and a
  // compositor starting or stopping.
  void setBody(const IslandBody& body);

  // Re-places the island when its monitor's work area or scale changes: on the screen's
  // notifications and the root window's work-area property, and at the latest on a 10 s check.
  void followMonitorChanges();
  // Reads the monitor's facts again and re-places the island when they changed.
  void checkMonitor();

  // The keyboard back to the window the user came from, when the island has it: on X11 the
  // window that was active before the island (EWMH), as a task switcher would activate it; on a
  // layer surface the compositor takes it back. False when there is nothing to give back.
  bool giveBackFocus();
  // The root window's active window changed (X11): remembered unless it is the island's (none
  // too: then there is nothing to give back).
  void noteActiveWindow();

 private:
  GdkMonitor* monitor(bool primaryFallback) const;
  void becomeLayerSurface();
  void applyShape();
  void takeFocusOnlyOnPress();
  void takeFocus(uint32_t time);
  std::optional<MonitorFacts> facts(bool primaryFallback) const;

  IslandState& state_;
  GtkWindow* window_;
  std::optional<MonitorFacts> lastFacts_;
  bool firstReading_ = true;
  guint safetyCheck_ = 0;
  GdkWindow* root_ = nullptr;  // filtered for work-area changes, not owned
  std::optional<IslandBody> body_;
  int shapedWidth_ = -1;  // the window width and compositing the shape was made for
  bool shapedComposited_ = false;
  bool layer_ = false;
  unsigned long previousActive_ = 0;   // an X window id, 0 for none
  std::vector<GObject*> controllers_;  // owned: the keyboard hand-over
};

}  // namespace vorlin
