#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "mic/hotkeys.h"

namespace vorlin::mic {

// The X keysym for a virtual-key code of the shortcut recorder, or nothing.
std::optional<uint32_t> keysymForVk(uint32_t vk);

// The thread that owns both global shortcuts on its own X connection. Grabs on the root window
// (with the Caps Lock and Num Lock variants), falls back along the choice lists, and calls
// `pressed` with the slot once per press. Without an X display the statuses keep their labels
// with ok false.
class X11Hotkeys {
 public:
  X11Hotkeys(HotkeyState& state, std::function<void(int slot)> pressed, std::function<void()> registered);
  ~X11Hotkeys();
  void start();
  // Any thread: register both lists again (after a change of choices).
  void reregister();
  bool running() const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace vorlin::mic
