#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "base/service.h"
#include "shortcuts/hotkeys.h"
#include "shortcuts/shortcuts.h"

namespace vorlin::shortcuts {

class GlobalShortcuts;

// The global shortcuts (mute, camera notes, push to talk): their choice lists, the thread that
// takes the keys, "mic_set_hotkey", "notes_set_hotkey", "talk_set_hotkey", "notes_hotkey_status",
// and the events "mic-hotkey" and "notes-hotkey".
class ShortcutsService final : public Service, public Shortcuts {
 public:
  explicit ShortcutsService(const ServiceContext& ctx);
  ~ShortcutsService() override;

  HotkeyStatus status(int slot) const override { return state_.status(slot); }
  void subscribe(ShortcutListener* l) override;
  void unsubscribe(ShortcutListener* l) override;
  void pressed(int slot) override;

 private:
  void released(int slot);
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
