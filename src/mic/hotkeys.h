#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "mic/mic_worker.h"

namespace vorlin::mic {

struct Hotkey {
  uint32_t mods = 0;  // 1 Alt, 2 Ctrl, 4 Shift, 8 Super (the Win key elsewhere)
  uint32_t vk = 0;    // virtual-key code; 0 is no key
  std::string label;
};

// The built-in choices, tried in order until one is free.
std::vector<Hotkey> builtInMuteChoices();
std::vector<Hotkey> builtInNotesChoices();

// Takes a combination for this process alone: false when another client holds it or the key
// has no place on this keyboard.
class KeyGrabber {
 public:
  virtual ~KeyGrabber() = default;
  virtual bool grab(int slot, const Hotkey& k) = 0;
  virtual void release(int slot) = 0;
};

// The first choice that can be had, or the first choice's label with ok false.
HotkeyStatus registerChoices(KeyGrabber& grabber, int slot, const std::vector<Hotkey>& choices);

// The shortcut lists and what their registration achieved, shared between the command
// handlers and the thread that owns the grabs. Each member has its own lock.
class HotkeyState {
 public:
  HotkeyState();
  std::vector<Hotkey> choices(int slot) const;
  void setChoices(int slot, std::vector<Hotkey> c);
  HotkeyStatus status(int slot) const;
  void setStatus(int slot, HotkeyStatus s);

  static constexpr int kMute = 0;
  static constexpr int kNotes = 1;

 private:
  mutable std::mutex choicesMutex_[2];
  std::vector<Hotkey> choices_[2];
  mutable std::mutex statusMutex_[2];
  HotkeyStatus status_[2];
};

}  // namespace vorlin::mic
