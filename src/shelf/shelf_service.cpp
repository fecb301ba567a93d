#include "shelf/shelf_service.h"

#include <future>
#include <mutex>

#include "base/glib_handles.h"
#include "base/main_thread.h"
#include "shelf/describe.h"
#include "shelf/linux/desktop_pictures.h"
#include "shelf/linux/drag_out.h"
#include "shelf/linux/open_file.h"

namespace vorlin::shelf {
namespace {

std::string iconThemeName() {
  gchar* name = nullptr;
  if (GtkSettings* s = gtk_settings_get_default())
    g_object_get(s, "gtk-icon-theme-name", &name, nullptr);
  // Frees the name on return, after the returned string has copied it; a null name gives an empty
  // string.
  CharPtr owned(name);
  return name ? name : "";
}

class ShelfService final : public Service {
 public:
  ShelfService(const ServiceContext& ctx, GtkWidget* window)
      : theme_(iconThemeName()), drag_(window) {
    // One icon theme for the run: a new one would load and scale every icon again (ten 512 px
    // PNGs for a few files). Its calls come from pool threads, one at a time.
    ctx.commands.setHandler("describe_files", [this](const Json& a) {
      auto paths = a["paths"].get<std::vector<std::string>>();
      std::lock_guard lock(picturesMutex_);
      if (!pictures_) pictures_ = std::make_unique<DesktopPictures>(theme_);
      return CommandResult::value(describeFiles(paths, *pictures_));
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
      auto error = openFile(a["path"].get_ref<const std::string&>());
      return error ? CommandResult::error(*error) : CommandResult::value();
    });
  }

  // A drag under way holds a pool thread: it ends before the pool is joined.
  void quitting() override { drag_.cancel(); }

 private:
  const std::string theme_;
  std::mutex picturesMutex_;
  std::unique_ptr<DesktopPictures> pictures_;
  DragOut drag_;
};

}  // namespace

std::unique_ptr<Service> startShelf(const ServiceContext& ctx, GtkWidget* window) {
  return std::make_unique<ShelfService>(ctx, window);
}

}  // namespace vorlin::shelf
