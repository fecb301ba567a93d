#pragma once

#include <functional>
#include <memory>

#include "calendars/desktop_calendars.h"

namespace vorlin::calendars {

// The desktop's calendars as Evolution Data Server keeps them (GNOME's Personal calendar and
// those of online accounts), on the session bus. Where no calendar server is installed it says
// so and waits for one to appear; it never starts one beyond D-Bus activation.
std::unique_ptr<DesktopCalendars> followEvolutionCalendars(std::function<void(const Json&)> emit);

}  // namespace vorlin::calendars
