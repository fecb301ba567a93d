#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace vorlin {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// The size "set_island_size" may ask for: 40..1600 by 20..900 logical pixels.
std::pair<uint32_t, uint32_t> clampIslandSize(uint32_t width, uint32_t height);

// Where the island goes, in physical pixels: centred on the work area, touching its top edge.
// `width` and `height` are logical pixels; `scale` is the monitor's scale factor.
Rect islandPlacement(uint32_t width, uint32_t height, const Rect& workArea, double scale);

// The island's visible body inside its window: a rounded rectangle, `top` pixels below the
// window's top edge and centred in its width.
struct IslandBody {
  uint32_t top = 0, width = 0, height = 0, radius = 0;
  bool operator==(const IslandBody&) const = default;
};

// The body as rows of pixels inside a window `windowWidth` wide: what the window takes input
// over, and without a compositor what it shows. Each corner follows its quarter circle to the
// pixel (a pixel is in when its centre is); the radius is at most half the shorter side.
std::vector<Rect> bodyRows(const IslandBody& body, int windowWidth);

}  // namespace vorlin
