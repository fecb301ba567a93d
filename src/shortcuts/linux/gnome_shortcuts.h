#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vorlin::shortcuts {

// GNOME's own custom shortcuts (Settings › Keyboard › Custom Shortcuts), which run a command
// whatever window has the focus: the way to a working shortcut on GNOME under Wayland, where
// neither X key grabs nor a shortcuts portal reach the island.
class GnomeShortcuts {
 public:
  // On a GNOME desktop whose keyboard settings are installed.
  static bool available();

  // Adds or updates the shortcut `id` ("vorlin-toggle-mute"): `binding` in GTK's notation runs
  // `command`.
  static Status write(std::string_view id, std::string_view name, std::string_view command,
                      std::string_view binding);
  // The binding of the shortcut `id` as the desktop has it now (the user may have changed it);
  // nothing when it is not in GNOME's list.
  static std::optional<std::string> binding(std::string_view id);
  // Takes the shortcut `id` out of GNOME's list and forgets its keys.
  static Status remove(std::string_view id);
  // What of GNOME's already runs on `binding` (GTK's notation), other than the island's own
  // shortcuts (whose ids start with `ownPrefix`): a setting's key ("switch-input-source") or a
  // custom shortcut's name; nothing when the keys are free there.
  static std::optional<std::string> takenBy(std::string_view binding, std::string_view ownPrefix);
};

}  // namespace vorlin::shortcuts
