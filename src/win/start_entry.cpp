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

std::optional<std::filesystem::path> startEntryTarget(std::string_view text) {
  constexpr std::string_view key = "\nExec=\"";
  const auto at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  // Undone in the order they were applied: the string value's backslashes, then the quoting.
  std::string value;
  for (size_t i = at + key.size(); i < text.size() && text[i] != '\n'; ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
    value += text[i];
  }
  std::string path;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '"')
      return i + 1 == value.size() && !path.empty() ? std::optional(path) : std::nullopt;
    if ((c == '\\' && i + 1 < value.size()) ||
        (c == '%' && i + 1 < value.size() && value[i + 1] == '%')) {
      path += value[++i];  // an escaped character, or %% for a percent sign
    } else if (c == '%' || c == '\\') {
      return std::nullopt;  // a field code or a stray escape: not ours
    } else {
      path += c;
    }
  }
  return std::nullopt;  // no closing quote
}

bool renewStartEntry(const std::filesystem::path& path, const std::filesystem::path& exe) {
  auto text = readWholeFile(path, 64 * 1024);
  if (!text) return false;
  auto target = startEntryTarget(*text);
  // (A running executable replaced by an upgrade is gone too: then nothing is written.)
  std::error_code ec;
  if (!target || std::filesystem::exists(*target, ec) || ec || !std::filesystem::exists(exe, ec)) {
    return false;
  }
  logDebug("the login start entry named " + target->string() + ", which is gone: now " +
           exe.string());
  return setStartEntry(path, true, exe);
}

std::filesystem::path startEntryPath() {
  return configFolder().value_or("/") / "autostart" / (std::string(kShortName) + ".desktop");
}

std::string startEntryText(const std::filesystem::path& exe) {
  // A line break in a path would end the key early; such a path cannot be written here.
  return std::string("[Desktop Entry]\n") + "Type=Application\n" + "Name=" + kProductName + "\n" +
         "Comment=Meeting mode, camera notes and a live island at the top of the screen\n" +
         "Exec=" + execQuoted(exe.string()) + "\n" + "Icon=" + kAppId + "\n" + "Terminal=false\n" +
         "NoDisplay=true\n" + "X-GNOME-Autostart-enabled=true\n";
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
