#pragma once

#include <atomic>
#include <functional>

#include "base/handle.h"
#include "shortcuts/hotkeys.h"

namespace vorlin::shortcuts {

// What the thread owning the global shortcuts shares with the rest of the application, whichever
// way it takes the keys.
struct ShortcutThread {
  HotkeyState& state;
  std::function<void(int slot)> pressed;
  std::function<void()> registered;
  std::function<void(int slot)> released;  // the keys of a press went up
  Wakeup wake;                             // a registration was asked for, or the end
  std::atomic<bool> running{false};
  std::atomic<bool> stopping{false};  // set before the wake-up that ends the thread
  // The desktop's shortcuts portal is back while the X11 grabs stand in for it: they give way.
  std::atomic<bool> portalBack{false};

  // Stores every status as it is when the keys cannot be had at all.
  void registerNowhere();
};

}  // namespace vorlin::shortcuts
