// The log of the short process modes, which do not load GLib: the same domain and the same
// G_MESSAGES_DEBUG switch, written straight to standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/log.h"

namespace vorlin {
namespace {

bool debugWanted() {
  const char* v = std::getenv("G_MESSAGES_DEBUG");
  if (v == nullptr) return false;
  std::string list = std::string(" ") + v + " ";
  for (char& c : list) {
    if (c == ',') c = ' ';
  }
  return list.find(" vorlin ") != std::string::npos || list.find(" all ") != std::string::npos;
}

void write(const char* level, std::string_view text) {
  std::fprintf(stderr, "vorlin-%s: %.*s\n", level, static_cast<int>(text.size()), text.data());
}

}  // namespace

void logWarning(std::string_view text) { write("WARNING", text); }

void logDebug(std::string_view text) {
  static const bool wanted = debugWanted();
  if (wanted) write("DEBUG", text);
}

}  // namespace vorlin
