#pragma once

#include <memory>

#include "base/service.h"

namespace vorlin::earbuds {

// "earbuds_status" and the "earbuds" event: the connected Bluetooth audio devices and their
// batteries, from BlueZ on the system bus.
std::unique_ptr<Service> startEarbuds(const ServiceContext& ctx);

}  // namespace vorlin::earbuds
