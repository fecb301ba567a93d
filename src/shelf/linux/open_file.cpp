/*
 * Checks that a path exists, turns it into a URI and has GIO launch the default application,
 * logging a failed launch.
 */
#include "shelf/linux/open_file.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include "base/glib_handles.h"
#include "base/log.h"

namespace vorlin::shelf {

std::optional<std::string> openFile(const std::string& path) {
  struct stat st;
  // c_str() ends at an embedded NUL, so without that test stat() would check a shorter path than
  // the one given.
  if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0)
    return "file not found";
  // The default application for the file's type, through GIO: nothing is run as a command.
  CharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  GdkDisplay* display = gdk_display_get_default();
  // With no display the launch goes ahead without a context.
  GObjectPtr<GdkAppLaunchContext> launch(display ? gdk_display_get_app_launch_context(display)
                                                 : nullptr);
  GErrorSlot err;
  if (!uri || !g_app_info_launch_default_for_uri(
                  uri.get(), launch ? G_APP_LAUNCH_CONTEXT(launch.get()) : nullptr, err.out())) {
    logWarning("could not open a shelf file: " + std::string(err.message()));
    return "could not open";
  }
  return std::nullopt;
}

}  // namespace vorlin::shelf
