#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace vorlin {

enum class InstanceLock : std::uint8_t { Acquired, HeldElsewhere, Unavailable };

// Takes the per-user lock that marks the running application. The kernel releases it when the
// process ends however it ends, so a crash never leaves a stale lock behind. Unavailable means
// the lock file could not be opened; the caller then runs without the lock. An error: the
// user's runtime folder is not safe to use (see runtimeFolder), and nothing should start.
Result<InstanceLock> acquireSingleInstanceLock();

// Where the running application listens for a second start (beside the lock).
Result<std::string> instanceSocketPath();

// What a later start may ask of the running application, one word on the socket. The
// application answers each word it took with kKnockAnswer.
inline constexpr const char* kActionShow = "show";                 // the island, hidden or not
inline constexpr const char* kActionToggleMute = "toggle-mute";    // as the mute shortcut does
inline constexpr const char* kActionToggleNotes = "toggle-notes";  // as the notes shortcut does
inline constexpr const char* kKnockAnswer = "ok\n";

struct Knock {
  enum Outcome : std::uint8_t {
    Answered,      // the running application took the word
    NotListening,  // nobody listens (not running, or still starting)
    Failed,        // it listens but did not take the word in time, or the folder is unsafe
  } outcome;
  std::string reason;  // for Failed and NotListening, in a user's words
};

// Asks the running application for `action` and waits, a few seconds at most, for its answer.
Knock askRunningInstance(const char* action);

}  // namespace vorlin
