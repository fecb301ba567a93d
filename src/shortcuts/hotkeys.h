#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shortcuts/shortcuts.h"

namespace vorlin::shortcuts {

struct Hotkey {
  uint32_t mods = 0;  // 1 Alt, 2 Ctrl, 4 Shift, 8 Super (the Win key elsewhere)
  uint32_t vk = 0;    // virtual-key code; 0 is no key; kBackButton and kForwardButton the mouse's
  std::string label;
};

// The mouse's side buttons as shortcut keys (the virtual-key codes of the first and second extra
// button): X's buttons 8 and 9. Only an X11 grab takes them.
constexpr uint32_t kBackButton = 0x05;
constexpr uint32_t kForwardButton = 0x06;
inline bool isMouseButton(uint32_t vk) { return vk == kBackButton || vk == kForwardButton; }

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

// A key of the shortcut recorder by its X key symbol: its name (as the desktops write it) and its
// value.
struct KeyName {
  std::string name;
  uint32_t keysym;
};
std::optional<KeyName> keyOfVk(uint32_t vk);

// The key's name in the shortcut notation of the desktop portals ("LOGO+SHIFT+a"), or nothing
// for a key the recorder cannot produce.
std::optional<std::string> portalTrigger(const Hotkey& k);

// The same in GTK's accelerator notation, as GNOME's keyboard settings keep it
// ("<Shift><Super>a"), or nothing.
std::optional<std::string> gtkAccelerator(const Hotkey& k);

// Who takes the shortcuts. A Wayland session gives X clients the keys only while one of their
// windows has the focus, so there the desktop portal is asked first.
enum class ShortcutPath : std::uint8_t { X11, Portal, None };
ShortcutPath chooseShortcutPath(bool hasXDisplay, bool waylandSession, bool portalOffersShortcuts);

// One firing per press: a held key repeats, and a desktop that never says the key went up must
// not leave the shortcut dead, so a press counts again once half a second has passed since the
// last one heard.
class PressFilter {
 public:
  bool press(int slot,
             std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) {
    bool fire = !down_[slot] || now - last_[slot] > std::chrono::milliseconds(500);
    down_[slot] = true;
    last_[slot] = now;
    return fire;
  }
  void release(int slot) { down_[slot] = false; }
  bool held(int slot) const { return down_[slot]; }

 private:
  bool down_[Shortcuts::kSlots] = {};
  std::chrono::steady_clock::time_point last_[Shortcuts::kSlots]{};
};

// The holds of the keys that have a release (an X11 grab): each remembers the key that started
// it, so that its release ends that hold and no other (push to talk on Pause beside the mute on
// Ctrl+Pause: the same key, two shortcuts).
class HeldKeys {
 public:
  // `key` went down for `slot`: answers whether that starts a hold (a held key repeats).
  bool press(int slot, uint32_t key) {
    if (slot < 0 || key_[slot] != 0) return false;
    key_[slot] = key;
    return true;
  }
  // `key` went up: the slot whose hold it ends, or -1.
  int release(uint32_t key) {
    for (int s = 0; s < Shortcuts::kSlots; ++s) {
      if (key_[s] == key && key != 0) {
        key_[s] = 0;
        return s;
      }
    }
    return -1;
  }
  // Every hold ends at once (keys changed, the grab lost, the display gone): the slots that
  // were held.
  std::vector<int> releaseAll() {
    std::vector<int> out;
    for (int s = 0; s < Shortcuts::kSlots; ++s) {
      if (key_[s] != 0) out.push_back(s);
      key_[s] = 0;
    }
    return out;
  }
  bool any() const {
    for (uint32_t k : key_)
      if (k != 0) return true;
    return false;
  }

 private:
  uint32_t key_[Shortcuts::kSlots] = {};
};

// The shortcut lists and what their registration achieved, shared between the command
// handlers and the thread that owns the grabs. Each member has its own lock.
class HotkeyState {
 public:
  HotkeyState();
  std::vector<Hotkey> choices(int slot) const;
  void setChoices(int slot, std::vector<Hotkey> c);
  HotkeyStatus status(int slot) const;
  void setStatus(int slot, HotkeyStatus s);

  // Asks for both lists to be registered again; answers the request's number.
  uint64_t requestRegistration();
  uint64_t requested() const;
  // The registering thread: every request up to `n` has been carried out.
  void markRegistered(uint64_t n);
  // Waits at most `timeout` for request `n` to be carried out.
  bool waitRegistered(uint64_t n, std::chrono::milliseconds timeout);

  static constexpr int kMute = Shortcuts::kMute;
  static constexpr int kNotes = Shortcuts::kNotes;
  static constexpr int kTalk = Shortcuts::kTalk;
  static constexpr int kSlots = Shortcuts::kSlots;

 private:
  mutable std::mutex choicesMutex_[kSlots];
  std::vector<Hotkey> choices_[kSlots];
  mutable std::mutex statusMutex_[kSlots];
  HotkeyStatus status_[kSlots];
  mutable std::mutex generationMutex_;
  std::condition_variable registeredCv_;
  uint64_t requested_ = 0;
  uint64_t registered_ = 0;
};

}  // namespace vorlin::shortcuts
