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

// What a later start may ask of the running application, one word on the socket.
inline constexpr const char* kActionShow = "show";                 // the island, hidden or not
inline constexpr const char* kActionToggleMute = "toggle-mute";    // as the mute shortcut does
inline constexpr const char* kActionToggleNotes = "toggle-notes";  // as the notes shortcut does

// Asks the running application for `action`; false when none listens.
bool askRunningInstance(const char* action);

// Asks the running application to show its island (it may have been hidden from the tray).
// Quietly does nothing when none listens yet: one that is starting shows itself anyway.
inline void askRunningInstanceToShow() { askRunningInstance(kActionShow); }

}  // namespace vorlin
