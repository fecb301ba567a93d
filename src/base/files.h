#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vorlin {

// The system's text for an errno value, as users of the app see it in a toast:
// "Permission denied (os error 13)".
std::string systemErrorText(int err);

enum class Durability : std::uint8_t { Fast, Durable };

// Replaces `target` with `text` so that a reader sees the old file or the new one, never half of
// one. The text goes to a temporary file of this call's own beside the target, which is renamed
// over it: two writers at once never share a temporary file, and the last rename wins whole.
// Durable also flushes the file before the rename and the folder after it, so that a power cut
// cannot leave an empty target. On failure the target is untouched and nothing is left behind.
Status writeFileAtomically(const std::filesystem::path& target, std::string_view text,
                           Durability durability);

// Removes the temporary files that writers killed mid-save left in `folder` (their process is
// gone); answers how many. Temporaries of living writers stay.
int removeOrphanedTemporaries(const std::filesystem::path& folder);

// The whole file, or nothing when it is missing, unreadable, not a regular file or longer than
// `maxBytes`.
std::optional<std::string> readWholeFile(const std::filesystem::path& path,
                                         size_t maxBytes = SIZE_MAX);

}  // namespace vorlin
