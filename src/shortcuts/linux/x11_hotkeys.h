#pragma once

#include <glib.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

#include "shortcuts/linux/shortcut_thread.h"

namespace vorlin::shortcuts {

// Runs the shortcuts on the calling thread through grabs on the root window of `c` (with the
// Caps Lock and Num Lock variants), falling back along the choice lists, until the connection
// breaks or `t.portalBack` turns true. `alsoRun`, when given, is a context of this thread's whose
// sources are served meanwhile (a watch on the desktop portal's name).
void runX11Shortcuts(ShortcutThread& t, xcb_connection_t* c, GMainContext* alsoRun = nullptr);

}  // namespace vorlin::shortcuts
