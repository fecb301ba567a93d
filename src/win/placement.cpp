#include "win/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorlin {
namespace {

int physical(uint32_t logical, double scale) {
  double v = std::round(static_cast<double>(logical) * scale);  // halves away from zero
  if (std::isnan(v)) return 0;
  v = std::clamp(v, static_cast<double>(std::numeric_limits<int>::min()),
                 static_cast<double>(std::numeric_limits<int>::max()));
  return static_cast<int>(v);
}

}  // namespace

std::pair<uint32_t, uint32_t> clampIslandSize(uint32_t width, uint32_t height) {
  return {std::clamp<uint32_t>(width, 40, 1600), std::clamp<uint32_t>(height, 20, 900)};
}

Rect islandPlacement(uint32_t width, uint32_t height, const Rect& work, double scale) {
  Rect r;
  r.width = physical(width, scale);
  r.height = physical(height, scale);
  // 64-bit so that an absurd size cannot overflow; the division truncates toward zero.
  int64_t x = static_cast<int64_t>(work.x) + (static_cast<int64_t>(work.width) - r.width) / 2;
  r.x = static_cast<int>(
      std::clamp<int64_t>(x, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  r.y = work.y;
  return r;
}

}  // namespace vorlin
