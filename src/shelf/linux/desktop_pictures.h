#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shelf/describe.h"

typedef struct _GtkIconTheme GtkIconTheme;  // NOLINT(bugprone-reserved-identifier): GTK's own

namespace vorlin::shelf {

// The picture the file manager would show: the thumbnail from the freedesktop thumbnail cache
// when there is one, else the icon theme's icon for the file's type. Used by one thread at a
// time: it holds an icon theme of its own, not the interface's, and keeps the icons it made.
class DesktopPictures final : public Pictures {
 public:
  // `theme`: the icon theme's name (the desktop's setting, read on the main thread).
  explicit DesktopPictures(const std::string& theme);
  ~DesktopPictures() override;
  std::optional<std::string> pictureOf(const std::string& path) override;

 private:
  GtkIconTheme* theme_;
  // Files of one type share their icon: made once, and kept (up to kKeptIcons types).
  std::map<std::string, std::optional<std::string>> icons_;
  static constexpr size_t kKeptIcons = 256;
};

// A picture as a data URL of an 8-bit RGBA PNG; none when it is larger than 1024 pixels a side.
std::optional<std::string> pngDataUrl(GdkPixbuf* picture);

// The icon size asked of the theme.
inline constexpr int kIconSize = 96;

}  // namespace vorlin::shelf
