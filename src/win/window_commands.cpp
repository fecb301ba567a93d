#include "win/window_commands.h"

#include <gdk/gdkx.h>

#include <cstdlib>

#include "win/start_entry.h"

namespace vorlin {

void installWindowCommands(CommandTable& d, IslandWindow& window,
                           const std::filesystem::path& exe) {
  d.setHandler("set_island_size", [&window](const Json& a) {
    auto [w, h] = clampIslandSize(a["width"].get<uint32_t>(), a["height"].get<uint32_t>());
    window.placeIsland(w, h);
    return CommandResult::value();
  });
  d.setHandler("set_island_shape", [&window](const Json& a) {
    window.setBody({a["top"].get<uint32_t>(), a["width"].get<uint32_t>(),
                    a["height"].get<uint32_t>(), a["radius"].get<uint32_t>()});
    return CommandResult::value();
  });
  d.setHandler("give_back_focus",
               [&window](const Json&) { return CommandResult::value(window.giveBackFocus()); });
  d.setHandler("set_island_visible", [&window](const Json& a) {
    window.state().hiddenByInterface = !a["on"].get<bool>();
    window.applyIslandVisibility();
    return CommandResult::value();
  });
  // X11 and Wayland offer no way to keep one window out of screen capture; "platform_info" says
  // so, and the interface never promises it.
  d.setHandler("set_capture_hidden", [](const Json&) { return CommandResult::value(); });
  d.setHandler("set_start_with_windows", [exe](const Json& a) {
    return CommandResult::value(setStartEntry(startEntryPath(), a["on"].get<bool>(), exe));
  });
  // `session`: the desktop's; `display`: where the island's window lives in it (X11 is
  // XWayland in a Wayland session).
  d.setHandler("platform_info", [&window](const Json&) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return CommandResult::value(Json{{"os", "linux"},
                                     {"session", wayland && *wayland ? "wayland" : "x11"},
                                     {"display", window.layerSurface() ? "layer-shell" : "x11"},
                                     {"captureHiding", false}});
  });
}

}  // namespace vorlin
