/*
 * Keeps the global shortcuts registered on a thread of their own, through the desktop portal or
 * through X11. start() detaches that thread, which probes the X display and, where needed, the
 * session bus, then hands the connection it settles on to the matching runner. Other threads reach
 * it through the shared state and an eventfd: reregister() records the request before it writes
 * the wake, so a woken thread finds the request already there.
 */
#include "mic/linux/global_shortcuts.h"

#include <gio/gio.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

#include "mic/linux/portal_shortcuts.h"
#include "mic/linux/shortcut_thread.h"
#include "mic/linux/x11_hotkeys.h"

namespace vorlin::mic {

void ShortcutThread::drainWake() const {
  uint64_t n;
  // The eventfd is non-blocking, so the loop ends once a read finds it empty. One read takes the
  // whole count, so several wakes merge into one.
  while (::read(wakeFd, &n, sizeof n) > 0) {
  }
}

void ShortcutThread::registerNowhere() {
  // Read before the choices, so that a request arriving during the loop is not marked as answered.
  uint64_t asked = state.requested();
  for (int slot : {HotkeyState::kMute, HotkeyState::kNotes}) {
    auto choices = state.choices(slot);
    state.setStatus(slot, {choices.empty() ? "" : choices.front().label, false});
  }
  state.markRegistered(asked);
  if (registered) registered();
}

namespace {

struct Disconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};

bool waylandSession() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  // Either sign is enough, and an empty WAYLAND_DISPLAY counts as unset.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (type && std::string_view(type) == "wayland") || (wayland && *wayland);
}

// The session bus on a connection of this thread's own, whose signals arrive in `ctx`.
std::unique_ptr<GDBusConnection, Unref> sessionBus() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address == nullptr) return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  // With exit-on-close a lost bus would end the whole process, while run() is meant to carry on
  // and probe again.
  if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
  return std::unique_ptr<GDBusConnection, Unref>(bus);
}

}  // namespace

struct GlobalShortcuts::Impl {
  ShortcutThread t;

  void run() {
    GMainContext* ctx = g_main_context_new();
    // GDBus delivers signals to the context that is the thread's default at subscription, so this
    // comes before any bus is opened.
    g_main_context_push_thread_default(ctx);
    for (bool again = true; again;) {
      again = false;
      // xcb_connect reports failure through the error check, not by null, and even a failed
      // connection must be disconnected.
      std::unique_ptr<xcb_connection_t, Disconnect> x(xcb_connect(nullptr, nullptr));
      bool hasX = !xcb_connection_has_error(x.get());
      bool wayland = waylandSession();
      std::unique_ptr<GDBusConnection, Unref> bus;
      bool portal = false;
      if (wayland || !hasX) {
        bus = sessionBus();
        portal = bus && portalOffersShortcuts(bus.get());
      }
      switch (chooseShortcutPath(hasX, wayland, portal)) {
        case ShortcutPath::Portal:
          x.reset();
          runPortalShortcuts(t, bus.get());
          // The portal went away (restarted with the desktop, say): no shortcut until it is back.
          t.registerNowhere();
          // The pause keeps a missing portal from turning the loop into a busy one. Both
          // connections are then probed afresh, so the next round may take another path.
          std::this_thread::sleep_for(std::chrono::seconds(2));
          again = true;
          break;
        case ShortcutPath::X11:
          bus.reset();
          runX11Shortcuts(t, x.get());
          break;
        case ShortcutPath::None:
          t.registerNowhere();
          break;
      }
    }
    g_main_context_pop_thread_default(ctx);
    g_main_context_unref(ctx);
  }
};

GlobalShortcuts::GlobalShortcuts(HotkeyState& state, std::function<void(int)> pressed,
                                 std::function<void()> registered)
    : impl_(new Impl{ShortcutThread{state, std::move(pressed), std::move(registered),
                                    ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)}}) {}

GlobalShortcuts::~GlobalShortcuts() = default;  // lives until the process ends

void GlobalShortcuts::start() {
  std::thread([impl = impl_] {
    pthread_setname_np(pthread_self(), "vorlin-keys");
    impl->run();
  }).detach();
}

uint64_t GlobalShortcuts::reregister() {
  uint64_t n = impl_->t.state.requestRegistration();
  uint64_t one = 1;
  (void)!::write(impl_->t.wakeFd, &one, sizeof one);
  return n;
}

bool GlobalShortcuts::running() const { return impl_->t.running; }

}  // namespace vorlin::mic
