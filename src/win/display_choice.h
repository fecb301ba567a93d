#pragma once

#include <cstdint>

namespace vorlin {

// Where the island's window lives. On a Wayland desktop whose compositor offers layer-shell
// (KDE Plasma, sway, Hyprland and the other wlroots ones) the island is a layer surface of its
// own; everywhere else, X11 (XWayland on GNOME), where the island places itself.
enum class DisplayPath : std::uint8_t { X11, LayerShell };

// Decided before GTK opens a display, from the session's Wayland compositor if there is one.
DisplayPath chooseDisplayPath();

// Restricts GTK to that path: it never falls back to an ordinary Wayland window, which would be
// tiled and take the keyboard.
void allowOnly(DisplayPath path);

}  // namespace vorlin
