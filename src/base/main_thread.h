#pragma once

#include <glib.h>

#include <functional>

namespace vorlin {

// Runs `fn` on the thread that runs `context`: at once when called there, else queued to it.
void runOn(GMainContext* context, std::function<void()> fn);

// Runs `fn` on the main thread: at once when called there, else queued to the main loop.
inline void runOnMain(std::function<void()> fn) { runOn(nullptr, std::move(fn)); }

}  // namespace vorlin
