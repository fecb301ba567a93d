#include "win/start_entry.h"

#include <unistd.h>

#include <cstdlib>

#include "base/files.h"
#include "base/folders.h"
#include "base/identity.h"
#include "base/log.h"

namespace vorlin {
namespace {

// The Exec key's rules: the path in double quotes with ", `, $ and \ escaped by a backslash,
// % doubled, and then every backslash doubled again because the key is a string value.
std::string execQuoted(const std::string& path) {
  std::string inner;
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') inner += '\\';
    if (c == '%') inner += '%';
    inner += c;
  }
  std::string out = "\"";
  for (char c : inner) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::filesystem::path startEntryPath() {
  return configFolder().value_or("/") / "autostart" / (std::string(kShortName) + ".desktop");
}

std::string startEntryText(const std::filesystem::path& exe) {
  // A line break in a path would end the key early; such a path cannot be written here.
  return std::string("[Desktop Entry]\n") + "Type=Application\n" + "Name=" + kProductName + "\n" +
         "Comment=Meeting mode, camera notes and a live island at the top of the screen\n" +
         "Exec=" + execQuoted(exe.string()) + "\n" + "Icon=" + kShortName + "\n" +
         "Terminal=false\n" + "NoDisplay=true\n" + "X-GNOME-Autostart-enabled=true\n";
}

bool setStartEntry(const std::filesystem::path& path, bool on, const std::filesystem::path& exe) {
  std::error_code ec;
  if (on) {
    if (!exe.empty() && exe.string().find_first_of("\n\r") == std::string::npos) {
      std::filesystem::create_directories(path.parent_path(), ec);
      // The answer below says whether the entry exists; the log says why not.
      if (auto written = writeFileAtomically(path, startEntryText(exe), Durability::Durable);
          !written) {
        logWarning("start entry not written: " + written.error());
      }
    }
  } else {
    std::filesystem::remove(path, ec);
  }
  return std::filesystem::exists(path, ec);
}

}  // namespace vorlin
