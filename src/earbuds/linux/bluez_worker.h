#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <string>

#include "base/json.h"
#include "earbuds/earbuds_core.h"
#include "earbuds/earbuds_source.h"

namespace vorlin::earbuds {

struct BluezHooks {
  std::function<void(const Json&)> emit;  // "earbuds" with the new status
  // The clock the broadcasts age by; the steady clock when empty.
  std::function<Clock::time_point()> now;
};

// The earbuds worker: one thread that follows BlueZ on the system bus through its own connection
// and main context. It lists the connected audio devices with the battery levels BlueZ reports,
// and while an adapter is powered it keeps a low-energy discovery running to hear what buds
// broadcast. It never pairs or connects; its discovery ends with it.
class BluezWorker final : public EarbudsSource {
 public:
  // `address`: the bus BlueZ is on; empty for the system bus.
  BluezWorker(std::string address, BluezHooks hooks);
  ~BluezWorker() override;  // stops the discovery, then the thread, and joins it
  BluezWorker(const BluezWorker&) = delete;
  BluezWorker& operator=(const BluezWorker&) = delete;

  // The last status built. Any thread.
  Json status() const override;
  // Builds the status again now (after the hooks' clock moved). Any thread.
  void lookAgain();

  class Loop;

 private:
  std::unique_ptr<Loop> loop_;
};

// What a device was heard advertising: the payload of company 0x004C in its manufacturer data
// (a{qv}) and the strength it came with (n). Anything else reads as nothing.
struct Heard {
  std::vector<uint8_t> payload;
  int rssi = 0;
};
std::optional<Heard> readAdvertisement(GVariant* manufacturerData, GVariant* rssi);

}  // namespace vorlin::earbuds
