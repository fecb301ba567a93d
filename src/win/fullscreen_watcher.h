#pragma once

#include <functional>

namespace vorlin {

// Whether the active window is full screen (EWMH), on its own thread and X connection.
// Reacts to property changes of the root and the active window, and looks again every 1.5 s
// at the latest. Calls `onChange` (from its thread) only when the answer changes. Ends quietly
// when there is no X display.
void startFullscreenWatcher(std::function<void(bool)> onChange);

// The decision for one reading: `reading` is null when the query failed. A failed query lowers
// a raised flag (the window is gone) and never raises a lowered one.
inline bool nextFullscreen(bool /*was*/, const bool* reading) { return reading ? *reading : false; }

}  // namespace vorlin
