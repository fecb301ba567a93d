#include "win/window_commands.h"

#include <gdk/gdkx.h>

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
  d.setHandler("platform_info", [&window](const Json&) {
    bool x11 = GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window.window())));
    return CommandResult::value(
        Json{{"os", "linux"}, {"session", x11 ? "x11" : "wayland"}, {"captureHiding", false}});
  });
}

}  // namespace vorlin
