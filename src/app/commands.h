#pragma once

#include <vector>

#include "base/command.h"

namespace vorlin {

// Every command the interface may call, with its arguments, where it runs, and the answer it
// gives until its service is running: the service's "not ready" text, or for status commands
// the state a service starts from.
std::vector<CommandSpec> commandTable();

// The status a microphone service reports before its first reading.
Json emptyMicStatus();

}  // namespace vorlin
