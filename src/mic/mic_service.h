#pragma once

#include <memory>

#include "base/service.h"
#include "shortcuts/shortcuts.h"

namespace vorlin::mic {

// The microphone service: puts back what a run that died left muted, then runs the mic worker
// on the sound server, answers the "mic_*" commands, emits "mic", toggles on the mute shortcut,
// and restores what it muted when it stops or the process meets a fatal error.
std::unique_ptr<Service> startMicrophones(const ServiceContext& ctx,
                                          shortcuts::Shortcuts& shortcuts);

}  // namespace vorlin::mic
