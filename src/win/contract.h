#pragma once

#include "base/contract.h"

namespace vorlin::win {

// The island's window: its size, shape and visibility, the start entry, the platform, and whether a
// window is full screen.
Contract contract();

}  // namespace vorlin::win
