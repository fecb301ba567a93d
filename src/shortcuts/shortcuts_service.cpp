#include "shortcuts/shortcuts_service.h"

#include <glib.h>

#include <algorithm>
#include <chrono>

#include "base/handle.h"
#include "shortcuts/linux/global_shortcuts.h"
#include "shortcuts/linux/gnome_shortcuts.h"

namespace vorlin::shortcuts {

ShortcutsService::ShortcutsService(const ServiceContext& ctx) : events_(ctx.events) {
  thread_ = std::make_unique<GlobalShortcuts>(
      state_, [this](int slot) { pressed(slot); }, [this] { registered(); },
      [this](int slot) { released(slot); });
  auto setter = [this](int slot) {
    return [this, slot](const Json& a) {
      Hotkey k{a["mods"].get<uint32_t>() & 0xF, a["vk"].get<uint32_t>(),
               a["label"].get<std::string>()};
      return CommandResult::value(setHotkey(slot, k));
    };
  };
  ctx.commands.setHandler("mic_set_hotkey", setter(kMute));
  ctx.commands.setHandler("notes_set_hotkey", setter(kNotes));
  ctx.commands.setHandler("talk_set_hotkey", setter(kTalk));
  ctx.commands.setHandler("notes_hotkey_status", [this](const Json&) {
    auto s = state_.status(kNotes);
    return CommandResult::value(Json{{"label", s.label}, {"ok", s.ok}, {"via", s.via}});
  });
  // GNOME's own shortcuts run the command-line actions whatever window has the focus.
  ctx.commands.setHandler("desktop_shortcuts_status", [](const Json&) {
    auto bound = [](const char* id) {
      auto b = GnomeShortcuts::binding(id);
      return b ? Json(*b) : Json(nullptr);
    };
    return CommandResult::value(Json{{"available", GnomeShortcuts::available()},
                                     {"mute", bound(kMuteId)},
                                     {"notes", bound(kNotesId)}});
  });
  ctx.commands.setHandler("desktop_shortcuts_install",
                          [this, exe = ctx.executable](const Json&) -> CommandResult {
                            return installDesktopShortcuts(exe);
                          });
  ctx.commands.setHandler("desktop_shortcuts_remove", [](const Json&) -> CommandResult {
    for (const char* id : {kMuteId, kNotesId}) {
      auto removed = GnomeShortcuts::remove(id);
      if (!removed) return CommandResult::error(removed.error());
    }
    return CommandResult::value(nullptr);
  });
  thread_->start();
}

CommandResult ShortcutsService::installDesktopShortcuts(const std::filesystem::path& exe) {
  const std::string program = exe.empty() ? "vorlin" : exe.string();
  struct Item {
    int slot;
    const char* id;
    const char* name;
    const char* option;
  } items[] = {{kMute, kMuteId, "Vorlin: mute every microphone", "--toggle-mute"},
               {kNotes, kNotesId, "Vorlin: camera notes", "--toggle-notes"}};
  // Each gets the first of its choices whose keys are free in GNOME: a key GNOME uses already
  // would run GNOME's action, not the island's.
  Json answer{{"mute", nullptr}, {"notes", nullptr}, {"taken", Json::array()}};
  for (const auto& it : items) {
    for (const Hotkey& choice : state_.choices(it.slot)) {
      auto accel = gtkAccelerator(choice);
      if (!accel) continue;
      if (auto by = GnomeShortcuts::takenBy(*accel, "vorlin-")) {
        answer["taken"].push_back(Json{{"label", choice.label}, {"by", *by}});
        continue;
      }
      // GNOME splits the command as a shell would: the path is quoted.
      Handle<char, g_free> quoted(g_shell_quote(program.c_str()));
      auto written = GnomeShortcuts::write(it.id, it.name,
                                           std::string(quoted.get()) + " " + it.option, *accel);
      if (!written) return CommandResult::error(written.error());
      answer[it.slot == kMute ? "mute" : "notes"] = choice.label;
      break;
    }
  }
  return CommandResult::value(answer);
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
  // Push to talk says nothing to the interface on its own: a user may press it a hundred times
  // in a call, and the microphone's status tells what it did.
  if (slot != kTalk) events_.emit(slot == kMute ? "mic-hotkey" : "notes-hotkey");
}

void ShortcutsService::released(int slot) {
  std::lock_guard lock(listenersMutex_);
  for (ShortcutListener* l : listeners_) l->released(slot);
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
