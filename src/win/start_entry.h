#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorlin {

// The login start entry: an XDG autostart file, $XDG_CONFIG_HOME/autostart/vorlin.desktop.
std::filesystem::path startEntryPath();

// The desktop entry that starts `exe` at login.
std::string startEntryText(const std::filesystem::path& exe);

// The executable an entry of ours starts (its Exec key in the form written above); nothing for
// an entry in any other form, which is the user's own.
std::optional<std::filesystem::path> startEntryTarget(std::string_view text);

// At start: an entry whose executable no longer exists (written by a build that was moved or
// removed) is written again for `exe`. Answers whether it was.
bool renewStartEntry(const std::filesystem::path& path, const std::filesystem::path& exe);

// "set_start_with_windows": writes or removes the entry at `path` and answers whether it exists
// afterwards. With no executable path nothing is written.
bool setStartEntry(const std::filesystem::path& path, bool on, const std::filesystem::path& exe);

}  // namespace vorlin
