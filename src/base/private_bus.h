#pragma once

#include <gio/gio.h>

#include <string>

#include "base/glib_handles.h"

namespace vorlin {

// A connection of a worker's own to a message bus: `address`, or the bus of `type` when it is
// empty. Its signals arrive in the main context that is the calling thread's default; losing the
// bus does not end the process. Null with `err` set when it cannot be had (`cancel` ends a
// connection under way).
GObjectPtr<GDBusConnection> privateBus(GBusType type, const std::string& address,
                                       GCancellable* cancel, GError** err);

}  // namespace vorlin
