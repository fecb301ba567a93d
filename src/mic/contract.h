#pragma once

#include "base/contract.h"

namespace vorlin::mic {

// The microphones: their status, muting them, which ones the shortcut mutes.
Contract contract();

}  // namespace vorlin::mic
