#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"

namespace vorlin {

// The pretty-printed text may be at most this long.
inline constexpr size_t kStoreLimit = 1'000'000;

// The file of a store ("settings" or "shelf") in `folder`, creating the folder if needed, or the
// error text ("unknown store", or the system's text when the folder cannot be made).
Result<std::filesystem::path> storePath(std::string_view name, const std::filesystem::path& folder);

// Two spaces per level, keys sorted by byte at every level, no trailing newline.
std::string prettyJson(const Json& value);

// How many damaged files of one store are kept aside: NAME.json.broken (the latest),
// NAME.json.broken.1, NAME.json.broken.2.
inline constexpr int kKeptAside = 3;

// "load_json": the stored value, or null for a missing or damaged file. A damaged file is
// renamed out of the way first (its path handed to `keptAside`), so that nothing the user wrote
// is lost to the next save.
CommandResult loadJson(std::string_view name, const std::filesystem::path& folder,
                       const std::function<void(const std::filesystem::path&)>& keptAside = {});

// "save_json": replaces the store's file durably and atomically.
CommandResult saveJson(std::string_view name, const Json& value,
                       const std::filesystem::path& folder);

}  // namespace vorlin
