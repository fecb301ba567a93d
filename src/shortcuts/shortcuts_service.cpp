#include "shortcuts/shortcuts_service.h"

#include <algorithm>
#include <chrono>

#include "shortcuts/linux/global_shortcuts.h"

namespace vorlin::shortcuts {

ShortcutsService::ShortcutsService(const ServiceContext& ctx) : events_(ctx.events) {
  thread_ = std::make_unique<GlobalShortcuts>(
      state_, [this](int slot) { pressed(slot); }, [this] { registered(); });
  auto setter = [this](int slot) {
    return [this, slot](const Json& a) {
      Hotkey k{a["mods"].get<uint32_t>() & 0xF, a["vk"].get<uint32_t>(),
               a["label"].get<std::string>()};
      return CommandResult::value(setHotkey(slot, k));
    };
  };
  ctx.commands.setHandler("mic_set_hotkey", setter(kMute));
  ctx.commands.setHandler("notes_set_hotkey", setter(kNotes));
  ctx.commands.setHandler("notes_hotkey_status", [this](const Json&) {
    auto s = state_.status(kNotes);
    return CommandResult::value(Json{{"label", s.label}, {"ok", s.ok}});
  });
  thread_->start();
}

ShortcutsService::~ShortcutsService() { thread_.reset(); }

void ShortcutsService::subscribe(ShortcutListener* l) {
  std::lock_guard lock(listenersMutex_);
  listeners_.push_back(l);
}

void ShortcutsService::unsubscribe(ShortcutListener* l) {
  std::lock_guard lock(listenersMutex_);
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

// Listeners are called under the lock, so that one that unsubscribes is never called after;
// they only queue work for their own threads.
void ShortcutsService::pressed(int slot) {
  {
    std::lock_guard lock(listenersMutex_);
    for (ShortcutListener* l : listeners_) l->pressed(slot);
  }
  events_.emit(slot == kMute ? "mic-hotkey" : "notes-hotkey");
}

void ShortcutsService::registered() {
  std::lock_guard lock(listenersMutex_);
  for (ShortcutListener* l : listeners_) l->registered();
}

bool ShortcutsService::setHotkey(int slot, const Hotkey& k) {
  state_.setChoices(slot, {k});
  // Asked even of a thread still starting, which may have read the old list already.
  uint64_t asked = thread_->reregister();
  if (thread_->running()) {
    // At most 150 ms: a desktop that asks the user first answers later, with a "mic" event.
    state_.waitRegistered(asked, std::chrono::milliseconds(150));
  } else {
    // Nothing takes shortcuts (yet): the status names the new one, not working.
    state_.setStatus(slot, {k.label, false});
    registered();
  }
  return state_.status(slot).ok;
}

std::unique_ptr<ShortcutsService> startShortcuts(const ServiceContext& ctx) {
  return std::make_unique<ShortcutsService>(ctx);
}

}  // namespace vorlin::shortcuts
