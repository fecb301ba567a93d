/*
 * Opens a message bus connection separate from the shared one g_bus_get_sync() hands out, in two
 * steps: find the address, then connect.
 */
#include "base/private_bus.h"

namespace vorlin {

GObjectPtr<GDBusConnection> privateBus(GBusType type, const std::string& address,
                                       GCancellable* cancel, GError** err) {
  // Both branches give a string that CharPtr must free with g_free, hence the copy.
  CharPtr where(address.empty() ? g_dbus_address_get_for_bus_sync(type, cancel, err)
                                : g_strdup(address.c_str()));
  if (!where) return nullptr;
  GObjectPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
      where.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancel, err));
  if (bus) g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  return bus;
}

}  // namespace vorlin
