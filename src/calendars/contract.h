/*
 * Hands out the calendars area's commands, event and types as data.
 */
#pragma once

#include "base/contract.h"

namespace vorlin::calendars {

Contract contract();

}  // namespace vorlin::calendars
