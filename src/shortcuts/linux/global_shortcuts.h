#pragma once

#include <functional>
#include <memory>

#include "shortcuts/hotkeys.h"

namespace vorlin::shortcuts {

// The thread that owns the global shortcuts: X key grabs on an X display, the desktop portal in
// a Wayland session (or with no X display at all). Calls `pressed` with the slot once per press,
// `released` when its keys go up, and `registered` after every registration. With neither, the
// statuses keep their labels with ok false.
class GlobalShortcuts {
 public:
  GlobalShortcuts(HotkeyState& state, std::function<void(int slot)> pressed,
                  std::function<void()> registered, std::function<void(int slot)> released = {});
  // Ends the thread and joins it; its grabs and portal session go with its connections.
  ~GlobalShortcuts();
  void start();
  // Any thread: register every list again (after a change of choices). Answers the request's
  // number for HotkeyState::waitRegistered.
  uint64_t reregister();
  bool running() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorlin::shortcuts
