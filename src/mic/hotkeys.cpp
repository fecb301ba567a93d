#include "mic/hotkeys.h"

namespace vorlin::mic {

std::vector<Hotkey> builtInMuteChoices() {
  return {{12, 0x41, "Win+Shift+A"}, {3, 0x4D, "Ctrl+Alt+M"}, {6, 0x78, "Ctrl+Shift+F9"}};
}

std::vector<Hotkey> builtInNotesChoices() {
  return {{3, 0x50, "Ctrl+Alt+P"}, {6, 0x77, "Ctrl+Shift+F8"}, {6, 0x79, "Ctrl+Shift+F10"}};
}

HotkeyStatus registerChoices(KeyGrabber& grabber, int slot, const std::vector<Hotkey>& choices) {
  grabber.release(slot);
  if (choices.empty()) return {};
  for (const Hotkey& k : choices) {
    if (k.vk == 0) continue;
    if (grabber.grab(slot, k)) return {k.label, true};
  }
  return {choices.front().label, false};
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
