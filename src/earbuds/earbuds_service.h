#pragma once

#include <memory>

#include "base/service.h"
#include "earbuds/earbuds_source.h"

namespace vorlin::earbuds {

// "earbuds_status" and the "earbuds" event: the connected Bluetooth audio devices and their
// batteries, from BlueZ on the system bus.
std::unique_ptr<Service> startEarbuds(const ServiceContext& ctx);
// The same with another source (the unit tests' fake).
std::unique_ptr<Service> startEarbuds(const ServiceContext& ctx,
                                      const EarbudsSourceFactory& source);

}  // namespace vorlin::earbuds
