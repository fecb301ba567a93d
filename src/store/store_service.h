#pragma once

#include <memory>

#include "base/service.h"

namespace vorlin::store {

// "load_json" and "save_json" on the data folder; "store-kept-aside" when a damaged file was
// renamed out of the way.
std::unique_ptr<Service> startStore(const ServiceContext& ctx);

}  // namespace vorlin::store
