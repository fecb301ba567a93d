#pragma once

#include <memory>

#include "base/service.h"
#include "calendars/desktop_calendars.h"

namespace vorlin::calendars {

// "desktop_calendars", "calendars_follow" and the "meetings" event: the desktop's calendars and
// the occurrences of the followed ones in the meeting window.
std::unique_ptr<Service> startCalendars(const ServiceContext& ctx);
// The same with another source (the unit tests' fake).
std::unique_ptr<Service> startCalendars(const ServiceContext& ctx,
                                        const DesktopCalendarsFactory& source);

}  // namespace vorlin::calendars
