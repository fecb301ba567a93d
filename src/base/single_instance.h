#pragma once

#include <string>

namespace vorlin {

enum class InstanceLock { Acquired, HeldElsewhere, Unavailable };

// Takes the per-user lock that marks the running application. The kernel releases it when the
// process ends however it ends, so a crash never leaves a stale lock behind. Unavailable means
// the lock file could not be opened; the caller then runs without the lock.
InstanceLock acquireSingleInstanceLock();

// Where the running application listens for a second start (beside the lock).
std::string instanceSocketPath();

// Asks the running application to show its island (it may have been hidden from the tray).
// Quietly does nothing when none listens yet: one that is starting shows itself anyway.
void askRunningInstanceToShow();

}  // namespace vorlin
