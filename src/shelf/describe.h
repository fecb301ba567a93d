#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace vorlin::shelf {

// One call describes at most this many paths; the rest are ignored.
inline constexpr size_t kDescribeLimit = 200;

// The desktop's picture of a file (its thumbnail or its type's icon) as a PNG data URL.
class Pictures {
 public:
  virtual ~Pictures() = default;
  virtual std::optional<std::string> pictureOf(const std::string& path) = 0;
};

// The descriptions of the first kDescribeLimit paths that exist, in order:
// {path, name, size, isDir, iconUrl}.
Json describeFiles(const std::vector<std::string>& paths, Pictures& pictures);

// The last component as text (bytes that are not UTF-8 replaced), or the whole path when it has
// none ("/").
std::string nameOf(const std::string& path);

// The paths of `paths` that exist, in order.
std::vector<std::string> existing(const std::vector<std::string>& paths);

}  // namespace vorlin::shelf
