#pragma once

#include <memory>

#include "base/service.h"

namespace vorlin {

// Whether the active window is full screen (EWMH), on its own thread and X connection. Wakes on
// property changes of the root and the active window, and looks again every 10 s at the latest.
// Emits "fullscreen" only when the answer changes. Does nothing without an X display.
std::unique_ptr<Service> startFullscreenWatcher(const ServiceContext& ctx);

// The flag for one reading: `reading` is null when the query failed, which counts as not full
// screen (the window went away between the two reads), so a failure never hides the island.
inline bool fullscreenFrom(const bool* reading) { return reading ? *reading : false; }

}  // namespace vorlin
