#pragma once

#include <optional>
#include <string>

#include "base/json.h"

namespace vorlin::colors {
using vorlin::Json;

struct Rgb {
  double r = 0, g = 0, b = 0;  // 0..1
};

// What the desktop says about its look. Portal values: color-scheme 1 dark, 2 light,
// 0 no preference; accent-color as sRGB in [0, 1], anything else counts as unset.
struct Appearance {
  int colorScheme = 0;
  std::optional<Rgb> accent;
  bool themeIsDark = false;              // the GTK theme's answer, for "no preference"
  Rgb themeAccent{0.208, 0.518, 0.894};  // the GTK theme's selection colour, for "no accent"
};

// "#rrggbb", lower case.
std::string hex(const Rgb& c);

// The accent shade for text and controls on the current background: lighter on dark, darker on
// light. Fixed HSL steps: on dark, lightness moves 60 % of the way to white; on light, it drops
// by a quarter. They stand in for the Accent Light 2 and Dark 1 shades of other desktops.
Rgb shadeForBackground(const Rgb& base, bool dark);

// The record of "windows_colors" and "windows-colors": {dark, accent, accentBase}.
Json colorsRecord(const Appearance& a);

// A portal accent-color value is used only when all three parts lie in [0, 1].
std::optional<Rgb> validAccent(double r, double g, double b);

}  // namespace vorlin::colors
