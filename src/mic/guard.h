#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vorlin::mic {

// Watches the application (`pid`) from a process of its own; when it has ended, puts back the
// microphones its marker lists and leaves mic-restored.json for the next start.
int runGuard(uint32_t pid, const std::filesystem::path& marker);

// Waits until process `pid` has ended (pidfd where the kernel has it, else polling).
void waitForExit(uint32_t pid);

// Starts `exe --mic-guard <our pid> <marker>` in a session of its own, so that it outlives us.
// Answers its process id for the caller to reap, or nothing when it could not be started.
std::optional<pid_t> launchGuard(const std::filesystem::path& exe,
                                 const std::filesystem::path& marker);

}  // namespace vorlin::mic
