#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorlin::mic {

// A capture endpoint: on Linux a sound-server source that is not the monitor of an output.
struct Source {
  std::string id;    // the server's name for it, stable across restarts of the server
  std::string name;  // what the user reads: its description
  bool muted = false;
  // Which coming of the source this is: a microphone that left and came back under its name (a
  // USB hub resetting, a headset reconnecting) is another one, with its mute forgotten.
  uint64_t instance = 0;
};

// The sound system as the microphone service sees it. One instance belongs to one thread.
class SoundSystem {
 public:
  virtual ~SoundSystem() = default;

  // Whether the server can be reached now (reconnecting if it went away).
  virtual bool reachable() = 0;
  // Capture endpoints in the server's order; empty when unreachable.
  virtual std::vector<Source> sources() = 0;
  // The default microphone's id, if it has one.
  virtual std::optional<std::string> defaultSource() = 0;
  virtual std::optional<bool> muted(const std::string& id) = 0;
  virtual bool setMuted(const std::string& id, bool muted) = 0;
  // Names of the applications recording from any microphone, this process excluded, each once.
  virtual std::vector<std::string> recordingApps() = 0;
  // Whether the source delivers sound (right after a mute it should not). Gives up, answering
  // false, as soon as `stop()` turns true.
  virtual bool soundsWhileMuted(const std::string& id, const std::function<bool()>& stop) = 0;

  // Waits up to `timeout` for a change in the server, a wake() or `stop()` turning true.
  // Answers whether to look again: the server reported a change, went away, or is away and
  // due to be tried again.
  virtual bool wait(std::chrono::milliseconds timeout, const std::function<bool()>& stop) = 0;
  // Any thread: ends a wait() early.
  virtual void wake() = 0;
  // Whether the server has said since the sources were last listed that a microphone appeared,
  // the default changed or the server went away: what a listening pass must yield to at once.
  virtual bool appearancePending() { return false; }
  // Forget whatever was read before: a command acts on the world as it is now.
  virtual void invalidate() {}
  // Changes whenever the connection to the server is made anew (after the server went away):
  // what the server knew before, its mutes among it, may be gone.
  virtual uint64_t connection() { return 0; }
};

}  // namespace vorlin::mic
