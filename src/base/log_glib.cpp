// The application's log: through GLib, so that the desktop's journal and G_MESSAGES_DEBUG work
// as for any GLib program.
#include <glib.h>

#include <string>

#include "base/log.h"

namespace vorlin {

void logWarning(std::string_view text) {
  g_log("vorlin", G_LOG_LEVEL_WARNING, "%s", std::string(text).c_str());
}

void logDebug(std::string_view text) {
  g_log("vorlin", G_LOG_LEVEL_DEBUG, "%s", std::string(text).c_str());
}

}  // namespace vorlin
