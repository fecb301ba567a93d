#pragma once

#include <gio/gio.h>

#include <atomic>

#include "shortcuts/linux/shortcut_thread.h"

namespace vorlin::shortcuts {

// Whether the desktop portal on `bus` offers global shortcuts.
bool portalOffersShortcuts(GDBusConnection* bus);
// The same without waiting: `offered` is set once the portal answers that it has them (on the
// calling thread's context, which must be iterated meanwhile).
void askPortalOffersShortcuts(GDBusConnection* bus, std::atomic<bool>* offered);

// Runs the shortcuts on the calling thread through the desktop portal: one session holding both
// shortcuts, bound again whenever a registration is asked for. The desktop decides the keys (it
// may ask the user); the status carries the key it reports. Returns when the portal goes away.
void runPortalShortcuts(ShortcutThread& t, GDBusConnection* bus);

}  // namespace vorlin::shortcuts
