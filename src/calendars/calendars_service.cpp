/*
 * Connects a calendar source to the interface: the two commands read from it or steer it, and each
 * state it emits leaves as the "meetings" event. Following answers null, so a state that changes
 * because of it comes by the event.
 */
#include "calendars/calendars_service.h"

#include "calendars/linux/eds_calendars.h"

namespace vorlin::calendars {
namespace {

class CalendarsService final : public Service {
 public:
  // The source may emit from a thread of its own before this constructor ends, so its callback
  // captures the events and not `this`. Those events must outlive the source.
  CalendarsService(const ServiceContext& ctx, const DesktopCalendarsFactory& source)
      : source_(source([&events = ctx.events](const Json& s) { events.emit("meetings", s); })) {
    ctx.commands.setHandler("desktop_calendars",
                            [this](const Json&) { return CommandResult::value(source_->state()); });
    ctx.commands.setHandler("calendars_follow", [this](const Json& args) {
      source_->follow(args.at("ids").get<std::vector<std::string>>(),
                      args.at("properties").get<std::vector<std::string>>());
      return CommandResult::value(nullptr);
    });
  }

 private:
  std::unique_ptr<DesktopCalendars> source_;
};

}  // namespace

std::unique_ptr<Service> startCalendars(const ServiceContext& ctx,
                                        const DesktopCalendarsFactory& source) {
  return std::make_unique<CalendarsService>(ctx, source);
}

std::unique_ptr<Service> startCalendars(const ServiceContext& ctx) {
  return startCalendars(ctx, followEvolutionCalendars);
}

}  // namespace vorlin::calendars
