#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vorlin::ai {

// Claude Code hands its status over on standard input; more than this is cut.
inline constexpr size_t kStatusInputLimit = 1'000'000;

// One limit of the input (`five_hour`, `seven_day`, `spend_limit`) in the limits file's form,
// or null when the limit is absent (no object, or no numeric `used_percentage`).
nlohmann::json normaliseLimit(const nlohmann::json& limit);

// "42m", "3h 5m", "2d 4h": the time left until `resetsAt` (seconds since the epoch, or null).
std::string timeUntilReset(const nlohmann::json& resetsAt, int64_t nowSec);

struct StatusLine {
  std::string line;                      // without the line break
  std::optional<nlohmann::json> limits;  // the limits record, when the input carried a limit
};

// The pure half of the mode: input text in, line and limits record out.
StatusLine buildStatusLine(std::string_view input, int64_t nowSec);

// The whole mode but for the standard streams: builds the line and, when there are limits and
// a folder, replaces claude-limits.json in it. File failures are silent: the line still prints.
std::string runStatusLine(std::string_view input,
                          const std::optional<std::filesystem::path>& folder, int64_t nowSec);

// Reads standard input, prints the line, returns the exit code.
int statusLineMain();

}  // namespace vorlin::ai
