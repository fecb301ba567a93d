/*
 * Connects a source of earbuds status to the page: each status the source emits becomes an event,
 * and the command asks the source for its last one.
 */
#include "earbuds/earbuds_service.h"

#include "earbuds/linux/bluez_worker.h"

namespace vorlin::earbuds {
namespace {

class EarbudsService final : public Service {
 public:
  // The callback holds the events by reference, so they must outlive the source, which may emit
  // until it is destroyed.
  EarbudsService(const ServiceContext& ctx, const EarbudsSourceFactory& source)
      : source_(source([&events = ctx.events](const Json& s) { events.emit("earbuds", s); })) {
    ctx.commands.setHandler(
        "earbuds_status", [this](const Json&) { return CommandResult::value(source_->status()); });
  }

 private:
  std::unique_ptr<EarbudsSource> source_;
};

}  // namespace

std::unique_ptr<Service> startEarbuds(const ServiceContext& ctx,
                                      const EarbudsSourceFactory& source) {
  return std::make_unique<EarbudsService>(ctx, source);
}

std::unique_ptr<Service> startEarbuds(const ServiceContext& ctx) {
  return startEarbuds(ctx, [](std::function<void(const Json&)> emit) {
    return std::make_unique<BluezWorker>("", BluezHooks{std::move(emit), nullptr});
  });
}

}  // namespace vorlin::earbuds
