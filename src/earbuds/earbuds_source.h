#pragma once

#include <functional>
#include <memory>

#include "base/json.h"

namespace vorlin::earbuds {

// The earbuds service's seam: what the Bluetooth stack tells of connected audio devices. The
// Linux side is the BlueZ worker; the unit tests give a fake.
class EarbudsSource {
 public:
  virtual ~EarbudsSource() = default;
  // The last status built. Any thread.
  virtual Json status() const = 0;
};

// Makes the source, which calls `emit` with each new status from its own thread.
using EarbudsSourceFactory =
    std::function<std::unique_ptr<EarbudsSource>(std::function<void(const Json&)> emit)>;

}  // namespace vorlin::earbuds
