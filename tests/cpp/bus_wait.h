#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "base/glib_handles.h"

namespace vorlin::testing {

// Whether `name` has an owner on the bus of `type` (the test services' session or system bus).
inline bool nameHasOwner(GBusType type, const std::string& name) {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(type, nullptr, nullptr));
  if (!bus) return false;
  VariantPtr r(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
      nullptr, nullptr));
  gboolean has = FALSE;
  if (r) g_variant_get(r.get(), "(b)", &has);
  return has;
}

// True once `ok` is, looking every 20 ms for 10 s.
inline bool eventually(const std::function<bool()>& ok) {
  for (int i = 0; i < 500; ++i) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ok();
}

}  // namespace vorlin::testing
