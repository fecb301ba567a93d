#pragma once

#include "base/contract.h"

namespace vorlin::media {

// What plays: the current record, and the player's buttons.
Contract contract();

}  // namespace vorlin::media
