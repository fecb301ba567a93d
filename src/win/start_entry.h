#pragma once

#include <filesystem>
#include <string>

namespace vorlin {

// The login start entry: an XDG autostart file, $XDG_CONFIG_HOME/autostart/vorlin.desktop.
std::filesystem::path startEntryPath();

// The desktop entry that starts `exe` at login.
std::string startEntryText(const std::filesystem::path& exe);

// "set_start_with_windows": writes or removes the entry at `path` and answers whether it exists
// afterwards. With no executable path nothing is written.
bool setStartEntry(const std::filesystem::path& path, bool on, const std::filesystem::path& exe);

}  // namespace vorlin
