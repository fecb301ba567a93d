/*
 * Picks the window system by asking the compositor over a short connection of its own, then limits
 * GDK to the choice. A failed connection leads to X11.
 */
#include "win/display_choice.h"

#include <gdk/gdk.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

namespace vorlin {
namespace {

// Asks the compositor which globals it offers: only the name matters here.
bool compositorHasLayerShell() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return false;
  bool found = false;
  wl_registry* registry = wl_display_get_registry(display);
  static const wl_registry_listener listener = {
      +[](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) noexcept {
        if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) *static_cast<bool*>(data) = true;
      },
      +[](void*, wl_registry*, uint32_t) noexcept {},
  };
  wl_registry_add_listener(registry, &listener, &found);
  // The listener runs only while events are dispatched: without this wait for the announced
  // globals, found would still be false.
  wl_display_roundtrip(display);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return found;
}

}  // namespace

DisplayPath chooseDisplayPath() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // With the variable unset, wl_display_connect would try "wayland-0" by itself, so it is tested
  // first.
  if (wayland && *wayland && compositorHasLayerShell()) return DisplayPath::LayerShell;
  return DisplayPath::X11;
}

void allowOnly(DisplayPath path) {
  // GDK uses this list when it opens a display, so a later call has no effect.
  gdk_set_allowed_backends(path == DisplayPath::LayerShell ? "wayland" : "x11");
}

}  // namespace vorlin
