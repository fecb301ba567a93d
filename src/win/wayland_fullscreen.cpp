#include "win/wayland_fullscreen.h"

#include <gdk/gdkwayland.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vorlin {
namespace {

// The foreign-toplevel management protocol of wlroots (version 3), described for libwayland:
// the messages in the protocol's order with their signatures. Only the events and the two
// destructors are used.
extern const wl_interface kHandleInterface;
extern const wl_interface kManagerInterface;

const wl_interface* kNoTypes[6] = {};
const wl_interface* kNewHandle[] = {&kHandleInterface};
const wl_interface* kSeat[] = {&wl_seat_interface};
const wl_interface* kRectangle[] = {&wl_surface_interface, nullptr, nullptr, nullptr, nullptr};
const wl_interface* kOutput[] = {&wl_output_interface};
const wl_interface* kParent[] = {&kHandleInterface};

const wl_message kManagerRequests[] = {{"stop", "", kNoTypes}};
const wl_message kManagerEvents[] = {{"toplevel", "n", kNewHandle}, {"finished", "", kNoTypes}};
const wl_message kHandleRequests[] = {
    {"set_maximized", "", kNoTypes},
    {"unset_maximized", "", kNoTypes},
    {"set_minimized", "", kNoTypes},
    {"unset_minimized", "", kNoTypes},
    {"activate", "o", kSeat},
    {"close", "", kNoTypes},
    {"set_rectangle", "oiiii", kRectangle},
    {"destroy", "", kNoTypes},
    {"set_fullscreen", "2?o", kOutput},
    {"unset_fullscreen", "2", kNoTypes},
};
const wl_message kHandleEvents[] = {
    {"title", "s", kNoTypes},       {"app_id", "s", kNoTypes},  {"output_enter", "o", kOutput},
    {"output_leave", "o", kOutput}, {"state", "a", kNoTypes},   {"done", "", kNoTypes},
    {"closed", "", kNoTypes},       {"parent", "3?o", kParent},
};

const wl_interface kManagerInterface = {
    "zwlr_foreign_toplevel_manager_v1", 3, 1, kManagerRequests, 2, kManagerEvents};
const wl_interface kHandleInterface = {
    "zwlr_foreign_toplevel_handle_v1", 3, 10, kHandleRequests, 8, kHandleEvents};

// The events' handlers, in the protocol's order, as libwayland calls them.
struct ManagerListener {
  void (*toplevel)(void*, wl_proxy*, wl_proxy*);
  void (*finished)(void*, wl_proxy*);
};
struct HandleListener {
  void (*title)(void*, wl_proxy*, const char*);
  void (*appId)(void*, wl_proxy*, const char*);
  void (*outputEnter)(void*, wl_proxy*, wl_output*);
  void (*outputLeave)(void*, wl_proxy*, wl_output*);
  void (*state)(void*, wl_proxy*, wl_array*);
  void (*done)(void*, wl_proxy*);
  void (*closed)(void*, wl_proxy*);
  void (*parent)(void*, wl_proxy*, wl_proxy*);
};
template <typename L>
void (**listenerOf(const L* l))(void) {
  return reinterpret_cast<void (**)(void)>(const_cast<L*>(l));
}

constexpr uint32_t kManagerStop = 0;
constexpr uint32_t kHandleDestroy = 7;
constexpr uint32_t kStateActivated = 2;
constexpr uint32_t kStateFullscreen = 3;

class Watcher final : public Service {
 public:
  Watcher(const Events& events, GtkWindow* island) : events_(events), island_(island) {
    display_ = gdk_wayland_display_get_wl_display(gtk_widget_get_display(GTK_WIDGET(island)));
    registry_ = wl_display_get_registry(display_);
    static const wl_registry_listener listener = {&Watcher::onGlobal, &Watcher::onGlobalRemove};
    wl_registry_add_listener(registry_, &listener, this);
    // The list arrives through GDK's own dispatching from here on.
  }

  ~Watcher() override {
    for (auto& t : toplevels_) destroyHandle(t.handle);
    if (manager_) {
      wl_proxy_marshal(manager_, kManagerStop);
      wl_proxy_destroy(manager_);
    }
    wl_registry_destroy(registry_);
    wl_display_flush(display_);
  }

 private:
  struct Toplevel {
    wl_proxy* handle;
    std::vector<wl_output*> outputs;
    bool active = false, full = false;  // as of the last "done"
    bool pendingActive = false, pendingFull = false;
  };

  static void onGlobal(void* self, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
    auto* w = static_cast<Watcher*>(self);
    if (w->manager_ || std::strcmp(interface, kManagerInterface.name) != 0 || version < 2) return;
    w->manager_ = static_cast<wl_proxy*>(
        wl_registry_bind(registry, name, &kManagerInterface, std::min<uint32_t>(version, 3)));
    static const ManagerListener listener = {&Watcher::onToplevel, &Watcher::onFinished};
    wl_proxy_add_listener(w->manager_, listenerOf(&listener), w);
  }
  static void onGlobalRemove(void*, wl_registry*, uint32_t) {}

  static void onToplevel(void* self, wl_proxy*, wl_proxy* handle) {
    auto* w = static_cast<Watcher*>(self);
    w->toplevels_.push_back({handle, {}});
    static const HandleListener listener = {
        &Watcher::onText,  &Watcher::onText, &Watcher::onOutputEnter, &Watcher::onOutputLeave,
        &Watcher::onState, &Watcher::onDone, &Watcher::onClosed,      &Watcher::onParent,
    };
    wl_proxy_add_listener(handle, listenerOf(&listener), w);
  }
  static void onFinished(void* self, wl_proxy*) {
    auto* w = static_cast<Watcher*>(self);
    wl_proxy_destroy(w->manager_);
    w->manager_ = nullptr;
  }

  Toplevel* find(wl_proxy* handle) {
    for (auto& t : toplevels_)
      if (t.handle == handle) return &t;
    return nullptr;
  }

  static void onText(void*, wl_proxy*, const char*) {}
  static void onParent(void*, wl_proxy*, wl_proxy*) {}
  static void onOutputEnter(void* self, wl_proxy* handle, wl_output* output) {
    if (auto* t = static_cast<Watcher*>(self)->find(handle)) t->outputs.push_back(output);
  }
  static void onOutputLeave(void* self, wl_proxy* handle, wl_output* output) {
    if (auto* t = static_cast<Watcher*>(self)->find(handle)) std::erase(t->outputs, output);
  }
  static void onState(void* self, wl_proxy* handle, wl_array* state) {
    auto* t = static_cast<Watcher*>(self)->find(handle);
    if (t == nullptr) return;
    t->pendingActive = t->pendingFull = false;
    const auto* v = static_cast<const uint32_t*>(state->data);
    for (size_t i = 0; i < state->size / sizeof(uint32_t); ++i) {
      if (v[i] == kStateActivated) t->pendingActive = true;
      if (v[i] == kStateFullscreen) t->pendingFull = true;
    }
  }
  static void onDone(void* self, wl_proxy* handle) {
    auto* w = static_cast<Watcher*>(self);
    if (auto* t = w->find(handle)) {
      t->active = t->pendingActive;
      t->full = t->pendingFull;
    }
    w->update();
  }
  static void onClosed(void* self, wl_proxy* handle) {
    auto* w = static_cast<Watcher*>(self);
    destroyHandle(handle);
    std::erase_if(w->toplevels_, [handle](const Toplevel& t) { return t.handle == handle; });
    w->update();
  }

  static void destroyHandle(wl_proxy* handle) {
    wl_proxy_marshal(handle, kHandleDestroy);
    wl_proxy_destroy(handle);
  }

  // The output the island is on; a window full screen on another one leaves it alone.
  wl_output* islandOutput() const {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(island_));
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(island_));
    GdkMonitor* m = gw ? gdk_display_get_monitor_at_window(display, gw) : nullptr;
    return m ? gdk_wayland_monitor_get_wl_output(m) : nullptr;
  }

  void update() {
    wl_output* mine = islandOutput();
    bool full = std::any_of(toplevels_.begin(), toplevels_.end(), [mine](const Toplevel& t) {
      return t.active && t.full &&
             (mine == nullptr ||
              std::find(t.outputs.begin(), t.outputs.end(), mine) != t.outputs.end());
    });
    if (full == fullscreen_) return;
    fullscreen_ = full;
    events_.emit("fullscreen", full);
  }

  const Events& events_;
  GtkWindow* island_;
  wl_display* display_;
  wl_registry* registry_;
  wl_proxy* manager_ = nullptr;
  std::vector<Toplevel> toplevels_;
  bool fullscreen_ = false;
};

}  // namespace

std::unique_ptr<Service> startWaylandFullscreenWatcher(const ServiceContext& ctx,
                                                       GtkWindow* island) {
  return std::make_unique<Watcher>(ctx.events, island);
}

}  // namespace vorlin
