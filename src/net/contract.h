#pragma once

#include "base/contract.h"

namespace vorlin::net {

// The web: calendar feeds, and links opened in the browser.
Contract contract();

}  // namespace vorlin::net
