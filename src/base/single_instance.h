#pragma once

namespace vorlin {

enum class InstanceLock { Acquired, HeldElsewhere, Unavailable };

// Takes the per-user lock that marks the running application. The kernel releases it when the
// process ends however it ends, so a crash never leaves a stale lock behind. Unavailable means
// the lock file could not be opened; the caller then runs without the lock.
InstanceLock acquireSingleInstanceLock();

}  // namespace vorlin
