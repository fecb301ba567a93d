#pragma once

#include <filesystem>
#include <string>

#include "base/json.h"

namespace vorlin::ai {
using vorlin::Json;

// "ai_claude_limits": claude-limits.json in `folder` as stored, or null when it is missing,
// unreadable or not JSON.
Json claudeLimits(const std::filesystem::path& folder);

// "ai_statusline_command": the command line to paste into Claude Code's status-line setting.
// `exe` empty stands for "the path could not be had".
std::string statusLineCommand(const std::filesystem::path& exe);

}  // namespace vorlin::ai
