#include "shelf/shelf_service.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <future>

#include "base/glib_handles.h"
#include "base/log.h"
#include "base/main_thread.h"
#include "shelf/describe.h"
#include "shelf/linux/desktop_pictures.h"
#include "shelf/linux/drag_out.h"

namespace vorlin::shelf {
namespace {

std::string iconThemeName() {
  gchar* name = nullptr;
  if (GtkSettings* s = gtk_settings_get_default())
    g_object_get(s, "gtk-icon-theme-name", &name, nullptr);
  CharPtr owned(name);
  return name ? name : "";
}

CommandResult openPath(const std::string& path) {
  struct stat st;
  if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0)
    return CommandResult::error("file not found");
  // The default application for the file's type, through GIO: nothing is run as a command.
  CharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  GObjectPtr<GdkAppLaunchContext> launch(
      gdk_display_get_app_launch_context(gdk_display_get_default()));
  GErrorSlot err;
  if (!uri || !g_app_info_launch_default_for_uri(uri.get(), G_APP_LAUNCH_CONTEXT(launch.get()),
                                                 err.out())) {
    logWarning("could not open a shelf file: " + std::string(err.message()));
    return CommandResult::error("could not open");
  }
  return CommandResult::value();
}

class ShelfService final : public Service {
 public:
  ShelfService(const ServiceContext& ctx, GtkWidget* window)
      : theme_(iconThemeName()), drag_(window) {
    ctx.commands.setHandler("describe_files", [this](const Json& a) {
      DesktopPictures pictures(theme_);
      return CommandResult::value(describeFiles(a["paths"].get<std::vector<std::string>>(), pictures));
    });
    // On a pool thread: the drag itself runs on the main thread, and this waits for its end.
    ctx.commands.setHandler("start_drag_out", [this](const Json& a) {
      auto paths = existing(a["paths"].get<std::vector<std::string>>());
      if (paths.empty()) return CommandResult::value("none");
      auto outcome = std::make_shared<std::promise<CommandResult>>();
      auto future = outcome->get_future();
      runOnMain([this, paths, outcome] {
        drag_.begin(paths, [outcome](const std::string& action, const std::string& error) {
          outcome->set_value(error.empty() ? CommandResult::value(action)
                                           : CommandResult::error(error));
        });
      });
      return future.get();
    });
    ctx.commands.setHandler("open_path", [](const Json& a) {
      return openPath(a["path"].get_ref<const std::string&>());
    });
  }

  // A drag under way holds a pool thread: it ends before the pool is joined.
  void quitting() override { drag_.cancel(); }

 private:
  const std::string theme_;
  DragOut drag_;
};

}  // namespace

std::unique_ptr<Service> startShelf(const ServiceContext& ctx, GtkWidget* window) {
  return std::make_unique<ShelfService>(ctx, window);
}

}  // namespace vorlin::shelf
