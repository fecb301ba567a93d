#pragma once

#include "app/dispatcher.h"
#include "win/island_window.h"

namespace vorlin {

// "set_island_size", "set_island_visible", "set_capture_hidden", "set_start_with_windows"
// and "platform_info".
void installWindowCommands(Dispatcher& dispatcher, IslandWindow& window,
                           const std::filesystem::path& executable);

}  // namespace vorlin
