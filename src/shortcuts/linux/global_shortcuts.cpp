#include "shortcuts/linux/global_shortcuts.h"

#include <gio/gio.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

#include "base/glib_handles.h"
#include "base/private_bus.h"
#include "base/xcb_handles.h"
#include "shortcuts/linux/portal_shortcuts.h"
#include "shortcuts/linux/shortcut_thread.h"
#include "shortcuts/linux/x11_hotkeys.h"

namespace vorlin::shortcuts {

void ShortcutThread::registerNowhere() {
  uint64_t asked = state.requested();
  for (int slot = 0; slot < HotkeyState::kSlots; ++slot) {
    auto choices = state.choices(slot);
    state.setStatus(slot, {choices.empty() ? "" : choices.front().label, false});
  }
  state.markRegistered(asked);
  if (registered) registered();
}

namespace {

bool waylandSession() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (type && std::string_view(type) == "wayland") || (wayland && *wayland);
}

// The session bus on a connection of this thread's own, whose signals arrive in its context.
GObjectPtr<GDBusConnection> sessionBus() {
  return privateBus(G_BUS_TYPE_SESSION, {}, nullptr, nullptr);
}

}  // namespace

struct GlobalShortcuts::Impl {
  ShortcutThread t;
  std::thread thread;

  // Waits for a wake-up or `ms`; answers whether the thread should end. A registration asked
  // for meanwhile is carried out by whatever runs next.
  bool pause(int ms) {
    pollfd p{t.wake.fd(), POLLIN, 0};
    ::poll(&p, 1, ms);
    t.wake.drain();
    return t.stopping;
  }

  void run() {
    MainContextPtr ctx(g_main_context_new());
    g_main_context_push_thread_default(ctx.get());
    while (!t.stopping) {
      XcbConnection x(xcb_connect(nullptr, nullptr));
      bool hasX = !xcb_connection_has_error(x.get());
      bool wayland = waylandSession();
      GObjectPtr<GDBusConnection> bus;
      bool portal = false;
      if (wayland || !hasX) {
        bus = sessionBus();
        portal = bus && portalOffersShortcuts(bus.get());
      }
      ShortcutPath path = chooseShortcutPath(hasX, wayland, portal);
      if (path == ShortcutPath::Portal) {
        x.reset();
        runPortalShortcuts(t, bus.get());
        if (t.stopping) break;
        // The portal went away (restarted with the desktop, say): the X11 grabs stand in until
        // it is back; without a display, no shortcut until then.
        t.registerNowhere();
        if (!hasX && pause(2000)) break;
        continue;
      }
      if (path == ShortcutPath::X11 && bus) {
        // A Wayland session whose portal has no shortcuts (yet): the grabs stand in for it until
        // one that has them owns the portal's name (back after a restart, say). Asked without
        // waiting: the grabs' key releases are handled on this thread meanwhile.
        t.portalBack = false;
        guint watch = g_bus_watch_name_on_connection(
            bus.get(), "org.freedesktop.portal.Desktop", G_BUS_NAME_WATCHER_FLAGS_NONE,
            +[](GDBusConnection* c, const gchar*, const gchar*, gpointer self) noexcept {
              askPortalOffersShortcuts(c, &static_cast<Impl*>(self)->t.portalBack);
            },
            nullptr, this, nullptr);
        runX11Shortcuts(t, x.get(), ctx.get());
        g_bus_unwatch_name(watch);
        if (t.portalBack && !t.stopping) continue;
        break;
      }
      if (path == ShortcutPath::X11) {
        runX11Shortcuts(t, x.get());
      } else {
        // Nothing can take keys in this session: the commands say so while this waits for the
        // end of the thread.
        t.registerNowhere();
        while (!pause(-1)) {
        }
      }
      break;
    }
    g_main_context_pop_thread_default(ctx.get());
  }
};

GlobalShortcuts::GlobalShortcuts(HotkeyState& state, std::function<void(int)> pressed,
                                 std::function<void()> registered,
                                 std::function<void(int)> released)
    : impl_(new Impl{
          ShortcutThread{state, std::move(pressed), std::move(registered), std::move(released), {}},
          {}}) {}

GlobalShortcuts::~GlobalShortcuts() {
  impl_->t.stopping = true;
  impl_->t.wake.give();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void GlobalShortcuts::start() {
  impl_->thread = std::thread([impl = impl_.get()] {
    pthread_setname_np(pthread_self(), "vorlin-keys");
    impl->run();
  });
}

uint64_t GlobalShortcuts::reregister() {
  uint64_t n = impl_->t.state.requestRegistration();
  impl_->t.wake.give();
  return n;
}

bool GlobalShortcuts::running() const { return impl_->t.running; }

}  // namespace vorlin::shortcuts
