// The application mode: the island window with its web view, the tray and the services.
// Loaded by the executable at run time so that the short process modes never map GTK or WebKit.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "app/core_commands.h"
#include "app/data_folder.h"
#include "app/dispatcher.h"
#include "app/events.h"
#include "app/main_thread.h"
#include "app/tray.h"
#include "app/web_host.h"
#include "app/worker_pool.h"
#include "colors/portal_colors.h"
#include "mic/guard.h"
#include "mic/hotkeys.h"
#include "mic/linux/global_shortcuts.h"
#include "mic/linux/pulse_sound.h"
#include "mic/marker.h"
#include "mic/mic_worker.h"
#include "net/fetch.h"
#include "win/fullscreen_watcher.h"
#include "win/island_state.h"
#include "win/island_window.h"
#include "win/window_commands.h"

namespace vorlin {
namespace {

bool hasArg(int argc, char** argv, const char* arg) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], arg) == 0) return true;
  }
  return false;
}

// The app icon (the same picture as the tray's SVG), drawn with cairo: loading the SVG would map
// the SVG renderer's library for one small picture.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -G_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, G_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

void setWindowIcon(GtkWindow* window) {
  constexpr int kSize = 64;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  roundedRect(cr, 4, 20, 56, 24, 12);
  cairo_set_source_rgb(cr, 0x11 / 255.0, 0x11 / 255.0, 0x11 / 255.0);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0xf5 / 255.0, 0xf5 / 255.0, 0xf7 / 255.0);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  cairo_arc(cr, 20, 32, 5, 0, 2 * G_PI);
  cairo_set_source_rgb(cr, 0x30 / 255.0, 0xd1 / 255.0, 0x58 / 255.0);
  cairo_fill(cr);
  roundedRect(cr, 30, 29, 20, 6, 3);
  cairo_set_source_rgb(cr, 0xf5 / 255.0, 0xf5 / 255.0, 0xf7 / 255.0);
  cairo_fill(cr);
  cairo_destroy(cr);
  if (GdkPixbuf* icon = gdk_pixbuf_get_from_surface(surface, 0, 0, kSize, kSize)) {
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
  }
  cairo_surface_destroy(surface);
}

// What stays alive for the whole run. Never destroyed: the process ends with _exit after the
// exit steps, and the service threads are never stopped.
struct App {
  IslandState island;
  WorkerPool pool{4};
  Dispatcher dispatcher{pool};
  WebHost* host = nullptr;
  Events events{[this](std::string_view name, std::string payload) {
    if (host) host->deliverEvent(name, std::move(payload));
  }};
  IslandWindow* window = nullptr;
  Tray* tray = nullptr;
  colors::PortalColors* colors = nullptr;
  mic::MicWorker* mic = nullptr;
  mic::HotkeyState hotkeys;
  mic::GlobalShortcuts* hotkeyThread = nullptr;
  std::atomic<bool> guardStarted{false};
};

std::filesystem::path gMarker;  // for the exit and fatal-error restores

// Puts back microphones that a run left muted, if the marker says so.
bool restoreMicrophones() {
  if (gMarker.empty()) return false;
  auto sound = mic::connectPulse("Vorlin");
  return mic::restoreFromMarker(gMarker, *sound);
}

void installWebCommands(Dispatcher& d) {
  d.setHandler("fetch_calendar", [](const Json& a) {
    auto r = net::fetchCalendar(a["url"].get<std::string>());
    return r.index() == 0 ? CommandResult::value(std::get<0>(r))
                          : CommandResult::error(std::get<1>(r));
  });
  d.setHandler("open_url", [](const Json& a) {
    const auto& url = a["url"].get_ref<const std::string&>();
    if (auto err = net::checkOpenUrl(url)) return CommandResult::error(*err);
    // The desktop's default handler for https, through GIO: no shell sees the link.
    GError* err = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err)) {
      g_clear_error(&err);
      return CommandResult::error("could not open");
    }
    return CommandResult::value();
  });
}

void installMicCommands(App* app) {
  auto& d = app->dispatcher;
  d.setHandler("mic_status",
               [app](const Json&) { return CommandResult::value(app->mic->status()); });
  auto send = [app](mic::MicCommand c) {
    auto err = app->mic->send(c);
    return err ? CommandResult::error(*err) : CommandResult::value();
  };
  d.setHandler("mic_set", [send](const Json& a) {
    return send({mic::MicCommand::SetMuted, a["muted"].get<bool>()});
  });
  d.setHandler("mic_toggle", [send](const Json&) { return send({mic::MicCommand::Toggle}); });
  d.setHandler("mic_set_all_devices", [send](const Json& a) {
    return send({mic::MicCommand::SetAllDevices, a["all"].get<bool>()});
  });
  auto setHotkey = [app](int slot) {
    return [app, slot](const Json& a) {
      app->hotkeys.setChoices(slot, {{a["mods"].get<uint32_t>() & 0xF, a["vk"].get<uint32_t>(),
                                      a["label"].get<std::string>()}});
      // Asked even of a thread still starting, which may have read the old list already.
      uint64_t asked = app->hotkeyThread->reregister();
      if (app->hotkeyThread->running()) {
        // At most 150 ms: a desktop that asks the user first answers later, with a "mic" event.
        app->hotkeys.waitRegistered(asked, std::chrono::milliseconds(150));
      } else {
        // Nothing takes shortcuts (yet): the status names the new one, not working.
        app->hotkeys.setStatus(slot, {a["label"].get<std::string>(), false});
        app->mic->send({mic::MicCommand::Refresh});
      }
      return CommandResult::value(app->hotkeys.status(slot).ok);
    };
  };
  d.setHandler("mic_set_hotkey", setHotkey(mic::HotkeyState::kMute));
  d.setHandler("notes_set_hotkey", setHotkey(mic::HotkeyState::kNotes));
  d.setHandler("notes_hotkey_status", [app](const Json&) {
    auto s = app->hotkeys.status(mic::HotkeyState::kNotes);
    return CommandResult::value(Json{{"label", s.label}, {"ok", s.ok}});
  });
}

void quit() { gtk_main_quit(); }

}  // namespace
}  // namespace vorlin

extern "C" __attribute__((visibility("default"))) int vorlin_application_main(int argc,
                                                                              char** argv) {
  using namespace vorlin;
  const bool automation = hasArg(argc, argv, "--automation");
  const bool noTray = hasArg(argc, argv, "--no-tray");

  // X11 first: under a Wayland session XWayland lets the island place itself.
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "vorlin: cannot open a display\n");
    return 1;
  }

  auto* app = new App;
  const auto folder = dataFolderOrTemp();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);  // commands report their own errors
  const auto exe = executablePath();

  app->window = new IslandWindow(app->island);
  setWindowIcon(app->window->window());
  WebHost::Options hostOptions{automation,
                               [app](const Json& drag) { app->events.emit("file-drag", drag); }};
  app->host = new WebHost(app->window->window(), app->dispatcher, std::move(hostOptions), quit);
  installCoreCommands(app->dispatcher, {folder, exe, quit});
  installWindowCommands(app->dispatcher, *app->window, exe);

  // Setup step.
  app->window->placeIsland(180, 74);
  app->window->applyIslandVisibility();
  if (!noTray) {
    app->tray = new Tray(app->island, {[app] { app->window->applyIslandVisibility(); },
                                       [app] { app->events.emit("open-settings"); }, quit});
  }
  // Microphones left muted by a run that died, and the guard's note that it put them back.
  gMarker = folder / "mic-guard.json";
  bool restoredAfterCrash = restoreMicrophones();
  if (std::filesystem::remove(folder / "mic-restored.json", ec)) restoredAfterCrash = true;
  // An unrecoverable error anywhere first puts the microphones back; the guard covers the rest.
  static std::terminate_handler previous = std::set_terminate([] {
    restoreMicrophones();
    if (previous) previous();
    std::abort();
  });
  mic::MicHooks micHooks{[app](const Json& s) { app->events.emit("mic", s); },
                         [app] { return app->hotkeys.status(mic::HotkeyState::kMute); },
                         [app, exe] {
                           if (app->guardStarted.exchange(true)) return;
                           if (!mic::launchGuard(exe, gMarker)) app->guardStarted = false;
                         }};
  app->mic = new mic::MicWorker([] { return mic::connectPulse("Vorlin"); }, gMarker,
                                restoredAfterCrash, std::move(micHooks));
  app->hotkeyThread = new mic::GlobalShortcuts(
      app->hotkeys,
      [app](int slot) {
        if (slot == mic::HotkeyState::kMute) {
          app->mic->send({mic::MicCommand::Toggle});
          app->events.emit("mic-hotkey");
        } else {
          app->events.emit("notes-hotkey");
        }
      },
      [app] { app->mic->send({mic::MicCommand::Refresh}); });
  installMicCommands(app);
  installWebCommands(app->dispatcher);
  app->mic->start();
  app->hotkeyThread->start();

  app->colors =
      new colors::PortalColors([app](const Json& c) { app->events.emit("windows-colors", c); });
  app->dispatcher.setHandler(
      "windows_colors", [app](const Json&) { return CommandResult::value(app->colors->read()); });
  startFullscreenWatcher([app](bool on) { app->events.emit("fullscreen", on); });
  app->window->followMonitorChanges();

  // Logout, Ctrl+C and kill end the app the same way as Quit.
  sigset_t stop;
  sigemptyset(&stop);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        sig,
        [](gpointer) -> gboolean {
          quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
    sigaddset(&stop, sig);
  }
  // The executable held these back during the start; one that came meanwhile is handled now.
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);

  app->host->load();
  gtk_main();

  // Exit: microphones still muted by us go back; the guard then finds nothing to do.
  restoreMicrophones();
  // The window goes first so that the web process ends with us.
  gtk_widget_destroy(GTK_WIDGET(app->window->window()));
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(0);
}
