#pragma once

#include "base/contract.h"

namespace vorlin::earbuds {

// The earbuds' battery levels.
Contract contract();

}  // namespace vorlin::earbuds
