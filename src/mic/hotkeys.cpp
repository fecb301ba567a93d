/*
 * Holds the shortcut choices and their outcome, and decides how shortcuts are registered.
 * HotkeyState keeps choices and status under a mutex per slot, and numbers registration requests
 * so that a caller can wait until its own has been served.
 */
#include "mic/hotkeys.h"

namespace vorlin::mic {

std::vector<Hotkey> builtInMuteChoices() {
  // The first number adds up modifier bits: 1 Alt, 2 Ctrl, 4 Shift, 8 Win. So 12 is Shift and Win,
  // and 3 is Ctrl and Alt. Earlier entries are preferred.
  return {{12, 0x41, "Win+Shift+A"}, {3, 0x4D, "Ctrl+Alt+M"}, {6, 0x78, "Ctrl+Shift+F9"}};
}

std::vector<Hotkey> builtInNotesChoices() {
  return {{3, 0x50, "Ctrl+Alt+P"}, {6, 0x77, "Ctrl+Shift+F8"}, {6, 0x79, "Ctrl+Shift+F10"}};
}

HotkeyStatus registerChoices(KeyGrabber& grabber, int slot, const std::vector<Hotkey>& choices) {
  // Released first, so an empty list also leaves the slot without a shortcut.
  grabber.release(slot);
  if (choices.empty()) return {};
  for (const Hotkey& k : choices) {
    if (k.vk == 0) continue;
    if (grabber.grab(slot, k)) return {k.label, true};
  }
  // When every grab fails, the preferred choice is still named, marked as not registered.
  return {choices.front().label, false};
}

std::optional<std::string> portalTrigger(const Hotkey& k) {
  std::string key;
  uint32_t vk = k.vk;
  if (vk >= 0x41 && vk <= 0x5A) {
    key = std::string(1, static_cast<char>('a' + (vk - 0x41)));
  } else if (vk >= 0x30 && vk <= 0x39) {
    key = std::string(1, static_cast<char>('0' + (vk - 0x30)));
  } else if (vk >= 112 && vk <= 135) {
    key = 'F';
    // 120 (0x78) gives F9.
    key += std::to_string(vk - 111);
  } else {
    switch (vk) {
      case 32:
        key = "space";
        break;
      case 19:
        key = "Pause";
        break;
      case 145:
        key = "Scroll_Lock";
        break;
      case 45:
        key = "Insert";
        break;
      case 36:
        key = "Home";
        break;
      case 35:
        key = "End";
        break;
      case 33:
        key = "Page_Up";
        break;
      case 34:
        key = "Page_Down";
        break;
      default:
        return std::nullopt;
    }
  }
  std::string out;
  if (k.mods & 2) out += "CTRL+";
  if (k.mods & 1) out += "ALT+";
  if (k.mods & 4) out += "SHIFT+";
  if (k.mods & 8) out += "LOGO+";
  // Modifiers 3 with key 0x4D give "CTRL+ALT+m".
  return out + key;
}

ShortcutPath chooseShortcutPath(bool hasXDisplay, bool waylandSession, bool portalOffersShortcuts) {
  // The portal goes first under Wayland even when an X display exists, because X11 grabs there
  // miss keys typed into native Wayland windows.
  if (portalOffersShortcuts && (waylandSession || !hasXDisplay)) return ShortcutPath::Portal;
  if (hasXDisplay) return ShortcutPath::X11;
  return ShortcutPath::None;
}

HotkeyState::HotkeyState() {
  choices_[kMute] = builtInMuteChoices();
  choices_[kNotes] = builtInNotesChoices();
}

std::vector<Hotkey> HotkeyState::choices(int slot) const {
  std::lock_guard lock(choicesMutex_[slot]);
  return choices_[slot];
}

void HotkeyState::setChoices(int slot, std::vector<Hotkey> c) {
  std::lock_guard lock(choicesMutex_[slot]);
  choices_[slot] = std::move(c);
}

HotkeyStatus HotkeyState::status(int slot) const {
  std::lock_guard lock(statusMutex_[slot]);
  return status_[slot];
}

void HotkeyState::setStatus(int slot, HotkeyStatus s) {
  std::lock_guard lock(statusMutex_[slot]);
  status_[slot] = std::move(s);
}

}  // namespace vorlin::mic

namespace vorlin::mic {

uint64_t HotkeyState::requestRegistration() {
  std::lock_guard lock(generationMutex_);
  return ++requested_;
}

uint64_t HotkeyState::requested() const {
  std::lock_guard lock(generationMutex_);
  return requested_;
}

void HotkeyState::markRegistered(uint64_t n) {
  {
    std::lock_guard lock(generationMutex_);
    // Only ever raised, so a late report of an older request cannot undo a newer one.
    if (n > registered_) registered_ = n;
  }
  registeredCv_.notify_all();
}

bool HotkeyState::waitRegistered(uint64_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(generationMutex_);
  // A later registration also satisfies an earlier request: waiting for 2 ends at once if 3 is
  // done. False means the time ran out.
  return registeredCv_.wait_for(lock, timeout, [&] { return registered_ >= n; });
}

}  // namespace vorlin::mic
