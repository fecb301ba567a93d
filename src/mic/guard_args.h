#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlin::mic {

struct GuardArgs {
  uint32_t pid;
  std::string markerPath;
};

// The process id of "--mic-guard <pid> <marker>": decimal, an optional leading "+", digits only,
// at most 32 bits.
std::optional<uint32_t> parseGuardPid(std::string_view text);

// The guard's arguments after "--mic-guard", or nothing when they are missing or malformed.
std::optional<GuardArgs> parseGuardArgs(int argc, const char* const* argv);

}  // namespace vorlin::mic
