/*
 * Turns a file's thumbnail or themed icon into a PNG data URL. The thumbnail is tried first, and
 * both kinds of picture go through the same encoder, which answers nothing for one it cannot use.
 * Icon results are kept by the icon's serialised name, so files sharing an icon need one theme
 * lookup.
 */
#include "shelf/linux/desktop_pictures.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "base/glib_handles.h"

namespace vorlin::shelf {
namespace {

constexpr int kLargest = 1024;

using Pixbuf = GObjectPtr<GdkPixbuf>;

}  // namespace

// Null is accepted, so callers can pass on a failed load unchecked. A side of 1024 passes, 1025
// does not. The caller keeps its reference: the RGBA picture is either a second reference or a new
// copy.
std::optional<std::string> pngDataUrl(GdkPixbuf* picture) {
  if (picture == nullptr) return std::nullopt;
  const int w = gdk_pixbuf_get_width(picture);
  const int h = gdk_pixbuf_get_height(picture);
  if (w <= 0 || h <= 0 || w > kLargest || h > kLargest ||
      gdk_pixbuf_get_bits_per_sample(picture) != 8) {
    return std::nullopt;
  }
  // Always with alpha: the page gets one kind of PNG.
  Pixbuf rgba(gdk_pixbuf_get_has_alpha(picture) ? GDK_PIXBUF(g_object_ref(picture))
                                                : gdk_pixbuf_add_alpha(picture, FALSE, 0, 0, 0));
  if (!rgba) return std::nullopt;
  gchar* buffer = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(rgba.get(), &buffer, &size, "png", nullptr, nullptr))
    return std::nullopt;
  CharPtr png(buffer);
  CharPtr b64(g_base64_encode(reinterpret_cast<const guchar*>(png.get()), size));
  return std::string("data:image/png;base64,") + b64.get();
}

DesktopPictures::DesktopPictures(const std::string& theme) : theme_(gtk_icon_theme_new()) {
  // With an empty name no custom theme is set and GTK's own choice stands.
  if (!theme.empty()) gtk_icon_theme_set_custom_theme(theme_, theme.c_str());
}

DesktopPictures::~DesktopPictures() { g_object_unref(theme_); }

std::optional<std::string> DesktopPictures::pictureOf(const std::string& path) {
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GObjectPtr<GFileInfo> info(g_file_query_info(file.get(),
                                               G_FILE_ATTRIBUTE_STANDARD_ICON
                                               "," G_FILE_ATTRIBUTE_THUMBNAIL_PATH
                                               "," G_FILE_ATTRIBUTE_THUMBNAILING_FAILED,
                                               G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  // The query fails for a file that does not exist, for example.
  if (!info) return std::nullopt;
  const char* thumbnail =
      g_file_info_get_attribute_byte_string(info.get(), G_FILE_ATTRIBUTE_THUMBNAIL_PATH);
  if (thumbnail != nullptr) {
    Pixbuf picture(gdk_pixbuf_new_from_file(thumbnail, nullptr));
    // A thumbnail that cannot be loaded or encoded falls through to the icon.
    if (auto url = pngDataUrl(picture.get())) return url;
  }
  // The icon belongs to `info` and must not be released here.
  GIcon* icon = g_file_info_get_icon(info.get());
  if (icon == nullptr) return std::nullopt;
  // Some icons have no string form; they are looked up anew each time and never kept.
  CharPtr key(g_icon_to_string(icon));
  if (key) {
    // The kept value may itself be empty: an icon that gave no picture is not tried again.
    if (auto known = icons_.find(key.get()); known != icons_.end()) return known->second;
  }
  GObjectPtr<GtkIconInfo> found(
      gtk_icon_theme_lookup_by_gicon(theme_, icon, kIconSize, GTK_ICON_LOOKUP_FORCE_SIZE));
  Pixbuf picture(found ? gtk_icon_info_load_icon(found.get(), nullptr) : nullptr);
  auto url = pngDataUrl(picture.get());
  if (key) {
    // The map is emptied whole when full: the 257th icon clears the other 256 and starts it
    // afresh.
    if (icons_.size() >= kKeptIcons) icons_.clear();
    icons_.emplace(key.get(), url);
  }
  return url;
}

}  // namespace vorlin::shelf
