#pragma once

#include <memory>

#include "base/service.h"

namespace vorlin::colors {

// The desktop's look from the XDG desktop portal's Settings interface (org.freedesktop.appearance),
// with the GTK theme deciding where the portal has no preference. Nothing blocks the main thread:
// the portal is read when it appears on the bus (it may still be starting at login), and again on
// every SettingChanged of that namespace, which is passed on as "windows-colors". Main thread.
std::unique_ptr<Service> startColors(const ServiceContext& ctx);

}  // namespace vorlin::colors
