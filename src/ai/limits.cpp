#include "ai/limits.h"

#include "base/files.h"
#include "base/identity.h"

namespace vorlin::ai {

Json claudeLimits(const std::filesystem::path& folder) {
  // The status-line mode never writes more than a few hundred bytes; anything huge is not ours.
  auto text = readWholeFile(folder / "claude-limits.json", 16 * 1024 * 1024);
  if (!text || tooDeep(*text)) return nullptr;
  auto value = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  return value.is_discarded() ? Json(nullptr) : value;
}

std::string statusLineCommand(const std::filesystem::path& exe) {
  std::string path = exe.empty() ? std::string(kShortName) : exe.string();
  // The tool runs the line through a shell. Inside double quotes the shell still expands $, `
  // and \, so a path holding any of them (or a quote) goes in single quotes instead.
  if (path.find_first_of("\"$`\\!") == std::string::npos) {
    return "\"" + path + "\" --claude-statusline";
  }
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "' --claude-statusline";
}

}  // namespace vorlin::ai
