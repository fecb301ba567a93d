#pragma once

#include <filesystem>

#include "base/service.h"
#include "win/island_window.h"

namespace vorlin {

// "set_island_size", "set_island_visible", "give_back_focus", "set_capture_hidden",
// "set_start_with_windows" and "platform_info".
void installWindowCommands(CommandTable& commands, IslandWindow& window,
                           const std::filesystem::path& executable);

}  // namespace vorlin
