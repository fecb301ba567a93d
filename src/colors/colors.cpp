/*
 * Turns an appearance's accent colour and light or dark preference into a JSON record. The accent
 * goes from RGB to HSL, has only its lightness changed, and comes back as RGB to be written in
 * hex. Hue, saturation and lightness run from 0 to 1, like the channels.
 */
#include "colors/colors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vorlin::colors {
namespace {

struct Hsl {
  double h, s, l;
};

Hsl toHsl(const Rgb& c) {
  double mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
  double l = (mx + mn) / 2, d = mx - mn;
  // Greys leave here, before d would be a divisor of zero.
  if (d == 0) return {0, 0, l};
  double s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  double h = mx == c.r   ? (c.g - c.b) / d + (c.g < c.b ? 6 : 0)
             : mx == c.g ? (c.b - c.r) / d + 2
                         : (c.r - c.g) / d + 4;
  return {h / 6, s, l};
}

double hueToRgb(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

Rgb toRgb(const Hsl& c) {
  if (c.s == 0) return {c.l, c.l, c.l};
  double q = c.l < 0.5 ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s;
  double p = 2 * c.l - q;
  return {hueToRgb(p, q, c.h + 1.0 / 3), hueToRgb(p, q, c.h), hueToRgb(p, q, c.h - 1.0 / 3)};
}

// Rounds to the nearest step: 0.5 gives 127.5 and so 128.
int byte(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

}  // namespace

std::string hex(const Rgb& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
  return buf;
}

Rgb shadeForBackground(const Rgb& base, bool dark) {
  Hsl h = toHsl(base);
  // Dark closes 60% of the gap to white, light keeps 75%: a lightness of 0.5 becomes 0.8 or 0.375.
  h.l = dark ? h.l + (1 - h.l) * 0.6 : h.l * 0.75;
  return toRgb(h);
}

std::optional<Rgb> validAccent(double r, double g, double b) {
  auto in = [](double v) { return v >= 0 && v <= 1; };  // NaN fails both
  if (!in(r) || !in(g) || !in(b)) return std::nullopt;
  return Rgb{r, g, b};
}

Json colorsRecord(const Appearance& a) {
  // 1 forces dark and 2 forces light; other values follow the theme.
  bool dark = a.colorScheme == 1 || (a.colorScheme != 2 && a.themeIsDark);
  Rgb base = a.accent.value_or(a.themeAccent);
  return Json{
      {"dark", dark}, {"accent", hex(shadeForBackground(base, dark))}, {"accentBase", hex(base)}};
}

}  // namespace vorlin::colors
