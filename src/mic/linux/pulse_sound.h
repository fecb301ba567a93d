#pragma once

#include <memory>

#include "mic/sound_system.h"

namespace vorlin::mic {

// The PulseAudio client API (also served by PipeWire's pulse server). Owns its own main loop,
// iterated only on the thread that uses it; never starts a server of its own.
std::unique_ptr<SoundSystem> connectPulse(const char* clientName);

}  // namespace vorlin::mic
