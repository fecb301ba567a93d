#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorlin {

// The system's text for an errno value, as users of the app see it in a toast:
// "Permission denied (os error 13)".
std::string systemErrorText(int err);

enum class Durability { Fast, Durable };

// Writes `text` to `tmp`, then renames it over `target`, so a reader sees the old file or the
// new one and never half of one. Durable also flushes the file before the rename and the folder
// after it, so that a power cut cannot leave an empty target. Returns the error text on failure;
// a failed rename leaves `tmp` in place and `target` untouched.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& target,
                                               const std::filesystem::path& tmp,
                                               std::string_view text, Durability durability);

// The whole file, or nothing when it is missing, unreadable or longer than `maxBytes`.
std::optional<std::string> readWholeFile(const std::filesystem::path& path,
                                         size_t maxBytes = SIZE_MAX);

}  // namespace vorlin
