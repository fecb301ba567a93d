/*
 * Connects the Bluetooth worker to the service layer: its status changes become "earbuds" events,
 * and "earbuds_status" returns its latest status.
 */
#include "earbuds/earbuds_service.h"

#include "earbuds/linux/bluez_worker.h"

namespace vorlin::earbuds {
namespace {

class EarbudsService final : public Service {
 public:
  // The hook runs on the worker's thread. The null clock makes the worker use the steady clock.
  explicit EarbudsService(const ServiceContext& ctx)
      : worker_("", BluezHooks{[&events = ctx.events](const Json& s) { events.emit("earbuds", s); },
                               nullptr}) {
    ctx.commands.setHandler("earbuds_status",
                            [this](const Json&) { return CommandResult::value(worker_.status()); });
  }

 private:
  BluezWorker worker_;
};

}  // namespace

std::unique_ptr<Service> startEarbuds(const ServiceContext& ctx) {
  return std::make_unique<EarbudsService>(ctx);
}

}  // namespace vorlin::earbuds
