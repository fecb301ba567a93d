#pragma once

#include <memory>

#include "base/service.h"
#include "win/desktop_look.h"
#include "win/island_state.h"
#include "win/island_window.h"

namespace vorlin {

// The island window: created, placed at the top centre (180 × 74 to start with) and shown by the
// setup step; follows its monitor; answers the window commands ("set_island_size",
// "set_island_visible", "give_back_focus", "set_capture_hidden", "set_start_with_windows",
// "platform_info", "desktop_look") and sends "desktop-look".
// Main thread. Stopping destroys the window, and the web view in it.
class WindowService final : public Service {
 public:
  WindowService(const ServiceContext& ctx, IslandState& state);
  ~WindowService() override;

  IslandWindow& island() { return window_; }

 private:
  IslandWindow window_;
  DesktopLookWatcher look_;
};

std::unique_ptr<WindowService> startWindow(const ServiceContext& ctx, IslandState& state);

}  // namespace vorlin
