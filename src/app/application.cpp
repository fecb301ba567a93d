// The application mode: the island window with its web view, the tray and the services.
// Loaded by the executable at run time so that the short process modes never map GTK or WebKit.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/dispatcher.h"
#include "app/instance_listener.h"
#include "app/services.h"
#include "app/tray.h"
#include "app/web_host.h"
#include "base/events.h"
#include "base/files.h"
#include "base/folders.h"
#include "base/log.h"
#include "base/service.h"
#include "base/single_instance.h"
#include "base/worker_pool.h"
#include "win/display_choice.h"
#include "win/island_state.h"
#include "win/window_service.h"

namespace vorlin {
namespace {

bool hasArg(int argc, char** argv, const char* arg) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], arg) == 0) return true;
  }
  return false;
}

void quit() { gtk_main_quit(); }

std::vector<std::string> eventNames(const std::vector<Contract>& contracts) {
  std::vector<std::string> names;
  for (const Contract& c : contracts) {
    for (const EventSpec& e : c.events) names.emplace_back(e.name);
  }
  return names;
}

// Everything the application mode owns. Built in the order of the setup step; torn down in
// reverse, each service joining its threads.
class Application {
 public:
  Application(bool automation, bool withTray)
      : ctx_{dispatcher_, events_, pool_, dataFolderOrTemp(), executablePath()} {
    std::error_code ec;
    std::filesystem::create_directories(ctx_.dataFolder, ec);  // commands report their own errors
    removeOrphanedTemporaries(ctx_.dataFolder);                // left by writers killed mid-save

    // The window first: the web view lives in it.
    window_ = startWindow(ctx_, island_);
    WebHost::Options hostOptions{
        automation, [this](const Json& drag) { events_.emit("file-drag", drag); },
        [this](int button, int mods) {
          events_.emit("side-button", Json{{"button", button}, {"mods", mods}});
        }};
    host_ = std::make_unique<WebHost>(window_->island().window(), dispatcher_,
                                      std::move(hostOptions), quit);
    // The web process starts now and loads the page while the services below start. WebKit
    // launches it from the main loop: the events pending now are handled here, before any page
    // exists to call a command (its calls are handled from the main loop, which runs again only
    // once every service has started).
    host_->load();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    dispatcher_.setHandler("quit_app", [](const Json&) {
      quit();
      return CommandResult::noReply();
    });
    if (withTray) {
      tray_ = std::make_unique<Tray>(
          island_, TrayActions{[this] { window_->island().applyIslandVisibility(); },
                               [this] { events_.emit("open-settings"); }, quit});
    }

    // A later start asks for an action: its command line, or a plain start showing the island
    // the user hid from the tray.
    instance_ = std::make_unique<InstanceListener>([this](const std::string& action) {
      if (action == kActionToggleMute || action == kActionToggleNotes) {
        if (hostParts_.shortcuts) {
          hostParts_.shortcuts->pressed(action == kActionToggleMute ? shortcuts::Shortcuts::kMute
                                                                    : shortcuts::Shortcuts::kNotes);
        }
        return;
      }
      if (action != kActionShow) return logWarning("a later start asked for '" + action + "'");
      if (tray_) return tray_->showIsland();
      island_.hiddenByUser = false;
      window_->island().applyIslandVisibility();
    });

    // The services, in the order of the setup step.
    hostParts_.window = GTK_WIDGET(window_->island().window());
    hostParts_.layerSurface = window_->island().layerSurface();
    for (const ServiceEntry& e : serviceEntries()) {
      if (e.start) services_.push_back(e.start(ctx_, hostParts_));
    }
  }

  ~Application() {
    // Work in the pool may reach into any service: it ends first, cut short where it can be.
    for (auto& s : services_) s->quitting();
    pool_.stop();
    instance_.reset();
    hostParts_.shortcuts = nullptr;
    while (!services_.empty()) services_.pop_back();
    tray_.reset();
    // The window goes before the host, so that the web process ends with us.
    window_.reset();
    host_.reset();
  }

 private:
  IslandState island_;
  WorkerPool pool_{4};
  Dispatcher dispatcher_{pool_, allContracts()};
  Events events_{[this](std::string_view name, std::string payload) {
                   if (host_) host_->deliverEvent(name, std::move(payload));
                 },
                 eventNames(allContracts())};
  ServiceContext ctx_;
  std::unique_ptr<WindowService> window_;
  std::unique_ptr<WebHost> host_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<InstanceListener> instance_;
  std::vector<std::unique_ptr<Service>> services_;
  ServiceHost hostParts_;
};

// Logout, Ctrl+C and kill end the app the same way as Quit.
void quitOnSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        sig,
        [](gpointer) noexcept -> gboolean {
          quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
    sigaddset(&stop, sig);
  }
  // The executable held these back during the start; one that came meanwhile is handled now.
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
}

}  // namespace
}  // namespace vorlin

extern "C" __attribute__((visibility("default"))) int vorlin_application_main(int argc,
                                                                              char** argv) {
  using namespace vorlin;
  const bool automation = hasArg(argc, argv, "--automation");
  const bool withTray = !hasArg(argc, argv, "--no-tray");
  // The web process inherits this: JavaScriptCore without its compilers. The page's scripts are
  // small and event-driven; compiled code made the web process grow by about 8 MB over a day of
  // microphone changes and never gave it back, where the interpreter stays within 3 MB. Reading
  // a calendar feed (in a worker) takes about twice as long. Set before any thread starts.
  setenv("JSC_useJIT", "false", /*overwrite=*/0);
  // The island draws without compositing (see WebHost): said before WebKit starts (the web
  // process inherits it), the first frame came about 50 ms sooner than with the setting alone.
  // (Automated runs keep compositing, which WebDriver's screenshots need.)
  if (!automation) setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", /*overwrite=*/0);

  // A layer surface where the Wayland compositor has layer-shell, else X11 (XWayland on GNOME);
  // never an ordinary Wayland window, which would be tiled and take the keyboard.
  const DisplayPath path = chooseDisplayPath();
  allowOnly(path);
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs(path == DisplayPath::LayerShell ? "vorlin: cannot open the Wayland display\n"
               : std::getenv("WAYLAND_DISPLAY")
                   ? "vorlin: cannot open an X display, and this Wayland desktop offers no "
                     "layer-shell for the island (XWayland is needed here)\n"
                   : "vorlin: cannot open an X display\n",
               stderr);
    return 1;
  }
  {
    Application app(automation, withTray);
    quitOnSignals();
    gtk_main();
  }
  // Everything of ours has stopped; the libraries' own statics need no teardown.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(0);
}
