#pragma once

#include <functional>

namespace vorlin {

// Runs `fn` on the main thread: at once when called there, else queued to the main loop.
void runOnMain(std::function<void()> fn);

}  // namespace vorlin
