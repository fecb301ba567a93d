#pragma once

#include "base/contract.h"

namespace vorlin::store {

// The interface's two stores (the settings and the shelf) in the data folder.
Contract contract();

}  // namespace vorlin::store
