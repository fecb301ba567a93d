#pragma once

#include <optional>
#include <string>

namespace vorlin::shelf {

// Opens a file or folder with the desktop's default application for it. The error text for
// the user, or none.
std::optional<std::string> openFile(const std::string& path);

}  // namespace vorlin::shelf
