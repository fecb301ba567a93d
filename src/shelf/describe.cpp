/*
 * Turns file paths into JSON records and display names, reading the file system anew on each call
 * and leaving out paths that stat cannot reach.
 */
#include "shelf/describe.h"

#include <glib.h>
#include <sys/stat.h>

namespace vorlin::shelf {

std::string nameOf(const std::string& path) {
  std::string_view p(path);
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  auto slash = p.rfind('/');
  std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
  // For "/" the loop keeps the one slash and the part after it is empty, so the whole path stands
  // in; "/a/b/" gives "b".
  if (last.empty() || last == "." || last == "..") last = path;
  gchar* valid = g_utf8_make_valid(last.data(), static_cast<gssize>(last.size()));
  std::string name(valid);
  g_free(valid);
  return name;
}

std::vector<std::string> existing(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  struct stat st;
  for (const auto& p : paths) {
    // c_str() would end at an embedded NUL and test a shorter path than the one given.
    if (!p.empty() && p.find('\0') == std::string::npos && ::stat(p.c_str(), &st) == 0)
      out.push_back(p);
  }
  return out;
}

Json describeFiles(const std::vector<std::string>& paths, Pictures& pictures) {
  Json items = Json::array();
  // The limit counts paths before the existence test: of 250, the last 50 are not looked at even
  // if earlier ones are gone.
  const size_t n = std::min(paths.size(), kDescribeLimit);
  for (size_t i = 0; i < n; ++i) {
    const std::string& path = paths[i];
    struct stat st, own;
    // Through links for what the file is; a path that is gone (or unreadable) is left out.
    if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0)
      continue;
    // A link to a folder gets isDir false, yet size 0, because `folder` follows the link.
    const bool link = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    const bool folder = S_ISDIR(st.st_mode);
    auto picture = pictures.pictureOf(path);
    items.push_back(Json{{"path", path},
                         {"name", nameOf(path)},
                         {"size", folder ? 0 : static_cast<uint64_t>(st.st_size)},
                         {"isDir", folder && !link},
                         {"iconUrl", picture ? Json(*picture) : Json(nullptr)}});
  }
  return items;
}

}  // namespace vorlin::shelf
