#pragma once

#include "base/contract.h"

namespace vorlin::voice {

// Voice sync: listening to the script's sentences.
Contract contract();

}  // namespace vorlin::voice
