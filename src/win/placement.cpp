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

std::vector<Rect> bodyRows(const IslandBody& body, int windowWidth) {
  std::vector<Rect> rows;
  const int w = static_cast<int>(std::min<uint32_t>(body.width, 1u << 16));
  const int h = static_cast<int>(std::min<uint32_t>(body.height, 1u << 16));
  const int top = static_cast<int>(std::min<uint32_t>(body.top, 1u << 16));
  if (w == 0 || h == 0) return rows;
  const int x = (windowWidth - w) / 2;
  const double r = std::min<double>(body.radius, std::min(w, h) / 2.0);
  // One rectangle for the straight middle, one a row where the corners curve.
  auto inset = [r](double fromEdge) {  // fromEdge: the row's centre, from the nearest edge
    double dy = r - fromEdge;
    if (dy <= 0) return 0;
    return static_cast<int>(std::ceil(r - std::sqrt(r * r - dy * dy) - 0.5));
  };
  const int curved = static_cast<int>(std::ceil(r));
  for (int row = 0; row < h; ++row) {
    int fromEdge = std::min(row, h - 1 - row);
    if (fromEdge >= curved) {  // the straight part, in one piece
      int end = h - curved;
      rows.push_back({x, top + row, w, end - row});
      row = end - 1;
      continue;
    }
    int in = inset(fromEdge + 0.5);
    if (w - 2 * in > 0) rows.push_back({x + in, top + row, w - 2 * in, 1});
  }
  return rows;
}

}  // namespace vorlin
