#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "base/service.h"
#include "shortcuts/hotkeys.h"

namespace vorlin::shortcuts {

// Someone who acts on a shortcut besides the interface (the microphone service on the mute
// shortcut).
class ShortcutListener {
 public:
  // The shortcut thread, once per press.
  virtual void pressed(int slot) = 0;
  // After every registration, from whichever thread carried it out.
  virtual void registered() = 0;

 protected:
  ~ShortcutListener() = default;
};

class GlobalShortcuts;

// Both global shortcuts (mute, camera notes): their choice lists, the thread that takes the keys,
// "mic_set_hotkey", "notes_set_hotkey", "notes_hotkey_status", and the events "mic-hotkey" and
// "notes-hotkey".
class ShortcutsService final : public Service {
 public:
  static constexpr int kMute = HotkeyState::kMute;
  static constexpr int kNotes = HotkeyState::kNotes;

  explicit ShortcutsService(const ServiceContext& ctx);
  ~ShortcutsService() override;

  HotkeyStatus status(int slot) const { return state_.status(slot); }
  // A listener stays subscribed until it unsubscribes, which it does before it goes away.
  void subscribe(ShortcutListener* l);
  void unsubscribe(ShortcutListener* l);
  // What a press of the slot's keys does: from the shortcut thread, or for a command-line action
  // on the main thread (a desktop's own shortcut running `vorlin --toggle-mute`).
  void pressed(int slot);

 private:
  void registered();
  bool setHotkey(int slot, const Hotkey& k);
  CommandResult installDesktopShortcuts(const std::filesystem::path& exe);

  static constexpr const char* kMuteId = "vorlin-toggle-mute";
  static constexpr const char* kNotesId = "vorlin-toggle-notes";

  const Events& events_;
  HotkeyState state_;
  mutable std::mutex listenersMutex_;
  std::vector<ShortcutListener*> listeners_;
  std::unique_ptr<GlobalShortcuts> thread_;
};

std::unique_ptr<ShortcutsService> startShortcuts(const ServiceContext& ctx);

}  // namespace vorlin::shortcuts
