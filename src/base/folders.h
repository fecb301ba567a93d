#pragma once

#include <filesystem>
#include <optional>

#include "base/result.h"

namespace vorlin {

// The per-user folder that holds settings, shelf, mic markers and the limits file:
// $XDG_DATA_HOME (absolute only, as the XDG rules say), else ~/.local/share, joined with the
// application id. Empty when no home can be found at all.
std::optional<std::filesystem::path> dataFolder();

// The user's configuration folder: $XDG_CONFIG_HOME (absolute only), else ~/.config. Empty when
// no home can be found at all.
std::optional<std::filesystem::path> configFolder();

// dataFolder(), or the temporary folder when no home can be found.
std::filesystem::path dataFolderOrTemp();

// $TMPDIR when absolute, else /tmp.
std::filesystem::path tempFolder();

// The user's private runtime folder: $XDG_RUNTIME_DIR when absolute, else `vorlin-UID` in the
// temporary folder, made 0700 when missing. One found there must be a folder (not a link) of this
// user's that nobody else may enter: in a shared folder another user could have made it first.
Result<std::filesystem::path> runtimeFolder();

// The running executable's full path, empty when the system will not tell.
std::filesystem::path executablePath();

}  // namespace vorlin
