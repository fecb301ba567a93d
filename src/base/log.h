#pragma once

#include <string_view>

namespace vorlin {

// One log domain, "vorlin". Warnings always reach standard error; detail only with
// G_MESSAGES_DEBUG=vorlin (or all), as with every GLib program. Never pass a secret.
void logWarning(std::string_view text);
void logDebug(std::string_view text);

}  // namespace vorlin
