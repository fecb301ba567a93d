#pragma once

#include "base/contract.h"

namespace vorlin::shelf {

// The shelf's files: described, dragged out, opened.
Contract contract();

}  // namespace vorlin::shelf
