#include "mic/guard_args.h"

#include <cstdint>

namespace vorlin::mic {

std::optional<uint32_t> parseGuardPid(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::optional<GuardArgs> parseGuardArgs(int argc, const char* const* argv) {
  // argv[1] is "--mic-guard".
  if (argc < 4) return std::nullopt;
  auto pid = parseGuardPid(argv[2]);
  // 0 and values past the largest process id would make "is it still running?" (kill with
  // signal 0) ask about a process group or every process: such a guard would never end.
  if (!pid || *pid == 0 || *pid > INT32_MAX) return std::nullopt;
  return GuardArgs{*pid, argv[3]};
}

}  // namespace vorlin::mic
