#pragma once

#include <cstdint>
#include <utility>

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

}  // namespace vorlin
