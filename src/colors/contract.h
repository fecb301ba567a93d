#pragma once

#include "base/contract.h"

namespace vorlin::colors {

// The desktop's colours and light or dark style.
Contract contract();

}  // namespace vorlin::colors
