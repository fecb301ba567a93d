#pragma once

#include <memory>

#include "base/service.h"

namespace vorlin::voice {

// Voice sync: "notes_voice_start" and "notes_voice_stop", and the "notes-voice" events of what
// the microphone heard of the script. Recognition runs on this computer only.
std::unique_ptr<Service> startVoice(const ServiceContext& ctx);

}  // namespace vorlin::voice
