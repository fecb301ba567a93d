#pragma once

#include <memory>
#include <string>

#include "mic/sound_system.h"

namespace vorlin::mic {

// The PulseAudio client API (also served by PipeWire's pulse server). Owns its own main loop,
// iterated only on the thread that uses it; never starts a server of its own. `server` is the
// address as PULSE_SERVER writes it; null for the user's own server (PULSE_SERVER, the client
// configuration, the runtime folder's socket).
std::unique_ptr<SoundSystem> connectPulse(const char* clientName, const char* server = nullptr);

// The socket a server address names ("unix:/run/user/1000/pulse/native", a bare path, a list of
// addresses of which the first local one counts), or empty for none (a TCP server). Without an
// address, the runtime folder's pulse/native.
std::string pulseSocketPath(const char* server, const char* runtimeDir);

}  // namespace vorlin::mic
