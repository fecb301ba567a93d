#pragma once

#include "base/contract.h"

namespace vorlin::shortcuts {

// The global shortcuts (mute, camera notes) and the desktop's own.
Contract contract();

}  // namespace vorlin::shortcuts
