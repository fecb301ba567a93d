#pragma once

#include "base/contract.h"

namespace vorlin::ai {

// The AI page: the coding tool's limits, admin keys in the keyring, spend reports.
Contract contract();

}  // namespace vorlin::ai
