#include "shortcuts/contract.h"

namespace vorlin::shortcuts {

Contract contract() {
  const auto notReady = BeforeReady::notReady("shortcuts not ready");
  // A shortcut as the interface stores it; answers whether the keys are now taken.
  const std::vector<ArgSpec> hotkey{
      {"mods", ArgType::U32}, {"vk", ArgType::U32}, {"label", ArgType::String}};
  return {
      "shortcuts",
      {{"HotkeyStatus", R"({ label: string; ok: boolean; via: "x11" | "portal" | "" })"},
       {"DesktopShortcuts", "{ available: boolean; mute: string | null; notes: string | null }",
        "The desktop's own shortcuts that run `vorlin --toggle-mute` and `--toggle-notes` "
        "(GNOME): their keys as the desktop has them, or null when there is none."},
       {"DesktopShortcutsAdded",
        "{ mute: string | null; notes: string | null; taken: { label: string; by: string }[] }",
        "What was added to the desktop's shortcuts, in the island's notation, and the choices "
        "passed over because the desktop runs something else on them (`by`)."}},
      {
          {"mic_set_hotkey", hotkey, RunsOn::Main, "boolean", notReady},
          {"notes_set_hotkey", hotkey, RunsOn::Main, "boolean", notReady},
          // Push to talk; { mods: 0, vk: 0, label: "" } for none.
          {"talk_set_hotkey", hotkey, RunsOn::Main, "boolean", notReady},
          {"notes_hotkey_status",
           {},
           RunsOn::Main,
           "HotkeyStatus",
           BeforeReady::value(Json{{"label", ""}, {"ok", false}, {"via", ""}})},
          {"desktop_shortcuts_status",
           {},
           RunsOn::Main,
           "DesktopShortcuts",
           BeforeReady::value(Json{{"available", false}, {"mute", nullptr}, {"notes", nullptr}})},
          // On the main thread, where GSettings' own notices arrive: written from a worker, an
          // entry could be lost to a reload of the settings file between two writes.
          {"desktop_shortcuts_install", {}, RunsOn::Main, "DesktopShortcutsAdded", notReady},
          {"desktop_shortcuts_remove", {}, RunsOn::Main, "null", notReady},
      },
      {{"mic-hotkey", "null"}, {"notes-hotkey", "null"}}};
}

}  // namespace vorlin::shortcuts
