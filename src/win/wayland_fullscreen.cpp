/*
 * Tells the rest of the program when an active full-screen window covers the island's output, by
 * emitting "fullscreen" with true or false on each change. Two window lists can feed it, the
 * wlroots one and KDE's, and both end up in one list of toplevels. The registry announces a
 * manager, the manager announces windows, and each window's events update its entry. After a
 * state, "done" or closing event the answer is worked out afresh from the whole list. Everything
 * runs inside GDK's dispatching of its own Wayland connection, so there is no thread or lock here.
 */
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

// libwayland looks up one type entry per argument, null for anything but an object. A message
// sharing this array may therefore have at most six arguments; "geometry", with four, is the
// longest that does.
const wl_interface* kNoTypes[6] = {};
const wl_interface* kNewHandle[] = {&kHandleInterface};
const wl_interface* kSeat[] = {&wl_seat_interface};
// The surface comes first, then a null for each of the four integers of "oiiii".
const wl_interface* kRectangle[] = {&wl_surface_interface, nullptr, nullptr, nullptr, nullptr};
const wl_interface* kOutput[] = {&wl_output_interface};
const wl_interface* kParent[] = {&kHandleInterface};

// A request's position in its array is the opcode sent, so entries can't be reordered or left out,
// even unused ones. In a signature the leading number is the version that introduced the message,
// and "?" marks an object that may be null.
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

// Name, version, then the length and address of the request and event arrays. The lengths are
// written by hand and must follow the arrays: a wrong one makes libwayland reject a valid event or
// read past the end.
const wl_interface kManagerInterface = {
    "zwlr_foreign_toplevel_manager_v1", 3, 1, kManagerRequests, 2, kManagerEvents};
const wl_interface kHandleInterface = {
    "zwlr_foreign_toplevel_handle_v1", 3, 10, kHandleRequests, 8, kHandleEvents};

// KDE's window management protocol (KWin, which has no foreign-toplevel list). Where the server
// has version 13 or later it is bound at up to 17 and windows are asked for by their uuid (KWin
// 6 answers a window asked for by its number twice on one object, the second time as unmapped);
// an older one at version 4, by number. Every event a window may send is described, up to the
// last one, since the server may send any of them whatever the version.
extern const wl_interface kKdeWindowInterface;
// Serves both "nu" and "12ns": the new window object, then a number or a string, which needs no
// type.
const wl_interface* kKdeNewWindow[] = {&kKdeWindowInterface, nullptr};
const wl_interface* kKdeSurface[] = {&wl_surface_interface, nullptr, nullptr, nullptr, nullptr};
const wl_interface* kKdeParent[] = {&kKdeWindowInterface};
const wl_message kKdeManagerRequests[] = {
    {"show_desktop", "u", kNoTypes},
    {"get_window", "nu", kKdeNewWindow},
    {"get_window_by_uuid", "12ns", kKdeNewWindow},
};
const wl_message kKdeManagerEvents[] = {
    {"show_desktop_changed", "u", kNoTypes},     {"window", "u", kNoTypes},
    {"stacking_order_changed", "11a", kNoTypes}, {"stacking_order_uuid_changed", "12s", kNoTypes},
    {"window_with_uuid", "13us", kNoTypes},      {"stacking_order_changed_2", "17", kNoTypes},
};
const wl_message kKdeWindowRequests[] = {
    {"set_state", "uu", kNoTypes},
    {"set_virtual_desktop", "u", kNoTypes},
    {"set_minimized_geometry", "ouuuu", kKdeSurface},
    {"unset_minimized_geometry", "o", kKdeSurface},
    {"close", "", kNoTypes},
    {"request_move", "3", kNoTypes},
    {"request_resize", "3", kNoTypes},
    {"destroy", "4", kNoTypes},
};
const wl_message kKdeWindowEvents[] = {
    {"title_changed", "s", kNoTypes},
    {"app_id_changed", "s", kNoTypes},
    {"state_changed", "u", kNoTypes},
    {"virtual_desktop_changed", "i", kNoTypes},
    {"themed_icon_name_changed", "s", kNoTypes},
    {"unmapped", "", kNoTypes},
    {"initial_state", "4", kNoTypes},
    {"parent_window", "5?o", kKdeParent},
    {"geometry", "6iiuu", kNoTypes},
    {"icon_changed", "7", kNoTypes},
    {"pid_changed", "u", kNoTypes},
    {"virtual_desktop_entered", "8s", kNoTypes},
    {"virtual_desktop_left", "8s", kNoTypes},
    {"application_menu", "10ss", kNoTypes},
    {"activity_entered", "14s", kNoTypes},
    {"activity_left", "14s", kNoTypes},
    {"resource_name_changed", "16s", kNoTypes},
};
const wl_interface kKdeManagerInterface = {
    "org_kde_plasma_window_management", 17, 3, kKdeManagerRequests, 6, kKdeManagerEvents};
const wl_interface kKdeWindowInterface = {"org_kde_plasma_window", 17, 8,
                                          kKdeWindowRequests,      17, kKdeWindowEvents};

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
struct KdeManagerListener {
  void (*showDesktopChanged)(void*, wl_proxy*, uint32_t);
  void (*window)(void*, wl_proxy*, uint32_t);
  void (*stackingOrder)(void*, wl_proxy*, wl_array*);
  void (*stackingOrderUuid)(void*, wl_proxy*, const char*);
  void (*windowWithUuid)(void*, wl_proxy*, uint32_t, const char*);
  void (*stackingOrder2)(void*, wl_proxy*);
};
struct KdeWindowListener {
  void (*titleChanged)(void*, wl_proxy*, const char*);
  void (*appIdChanged)(void*, wl_proxy*, const char*);
  void (*stateChanged)(void*, wl_proxy*, uint32_t);
  void (*virtualDesktopChanged)(void*, wl_proxy*, int32_t);
  void (*themedIconNameChanged)(void*, wl_proxy*, const char*);
  void (*unmapped)(void*, wl_proxy*);
  void (*initialState)(void*, wl_proxy*);
  void (*parentWindow)(void*, wl_proxy*, wl_proxy*);
  void (*geometry)(void*, wl_proxy*, int32_t, int32_t, uint32_t, uint32_t);
  void (*iconChanged)(void*, wl_proxy*);
  void (*pidChanged)(void*, wl_proxy*, uint32_t);
  void (*virtualDesktopEntered)(void*, wl_proxy*, const char*);
  void (*virtualDesktopLeft)(void*, wl_proxy*, const char*);
  void (*applicationMenu)(void*, wl_proxy*, const char*, const char*);
  void (*activityEntered)(void*, wl_proxy*, const char*);
  void (*activityLeft)(void*, wl_proxy*, const char*);
  void (*resourceNameChanged)(void*, wl_proxy*, const char*);
};
// wl_proxy_add_listener takes a plain array of function pointers and picks the handler by event
// number, so a listener struct may hold nothing but such pointers. libwayland keeps the address
// and doesn't copy the struct, which is why the listeners below are static.
template <typename L>
void (**listenerOf(const L* l))(void) {
  return reinterpret_cast<void (**)(void)>(const_cast<L*>(l));
}

// Opcodes: each must equal the request's index in its array above, as "destroy" is entry 7 of
// kHandleRequests.
constexpr uint32_t kManagerStop = 0;
constexpr uint32_t kHandleDestroy = 7;
// Values found as array elements in the handle's "state" event, unlike KDE's, which are bits of a
// single word.
constexpr uint32_t kStateActivated = 2;
constexpr uint32_t kStateFullscreen = 3;
constexpr uint32_t kKdeGetWindow = 1;
constexpr uint32_t kKdeGetWindowByUuid = 2;
constexpr uint32_t kKdeUuidSince = 13;
// The same as the version in kKdeManagerInterface. Binding higher would let the server send events
// the tables don't describe.
constexpr uint32_t kKdeBoundAtMost = 17;
constexpr uint32_t kKdeWindowDestroy = 7;
constexpr uint32_t kKdeActive = 1u << 0;
constexpr uint32_t kKdeFullscreen = 1u << 3;

// Keeps the events by reference and the island as a bare pointer, so both must outlive it.
class Watcher final : public Service {
 public:
  // Needs a Wayland display. It doesn't wait for the server: the state counts as not full screen
  // until the first window events arrive.
  Watcher(const Events& events, GtkWindow* island) : events_(events), island_(island) {
    display_ = gdk_wayland_display_get_wl_display(gtk_widget_get_display(GTK_WIDGET(island)));
    registry_ = wl_display_get_registry(display_);
    static const wl_registry_listener listener = {&Watcher::onGlobal, &Watcher::onGlobalRemove};
    wl_registry_add_listener(registry_, &listener, this);
    // The list arrives through GDK's own dispatching from here on.
  }

  // Windows go before their managers, and once the proxies are destroyed no handler can be called
  // with this object. The flush is needed because requests are only buffered until then. KDE's
  // manager has no closing request in its table, so just its proxy is freed.
  ~Watcher() override {
    for (auto& t : toplevels_) destroyHandle(t);
    if (manager_) {
      wl_proxy_marshal(manager_, kManagerStop);
      wl_proxy_destroy(manager_);
    }
    if (kdeManager_) wl_proxy_destroy(kdeManager_);
    wl_registry_destroy(registry_);
    wl_display_flush(display_);
  }

 private:
  struct Toplevel {
    wl_proxy* handle;
    bool kde = false;  // KDE's windows tell no output: they count on every one
    // GDK's own output objects, which are the same pointers here because the connection is shared.
    // They are compared, never used or freed.
    std::vector<wl_output*> outputs;
    bool active = false, full = false;  // as of the last "done"
    // Collected by onState and made current by onDone. KDE has no "done", so its windows leave
    // these unused.
    bool pendingActive = false, pendingFull = false;
  };

  static void onGlobal(void* self, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
    auto* w = static_cast<Watcher*>(self);
    // KWin offers its list only to a program whose desktop entry asks for it
    // (X-KDE-Wayland-Interfaces=org_kde_plasma_window_management).
    if (!w->kdeManager_ && std::strcmp(interface, kKdeManagerInterface.name) == 0 && version >= 4) {
      w->kdeByUuid_ = version >= kKdeUuidSince;
      // A server at version 20 is bound at 17 and one at 15 at 15, both by uuid; one at 12 is
      // bound at 4, by number. Version 4 is the least accepted since a window's "destroy" request
      // starts there.
      uint32_t bound = w->kdeByUuid_ ? std::min(version, kKdeBoundAtMost) : 4;
      w->kdeManager_ =
          static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kKdeManagerInterface, bound));
      static const KdeManagerListener listener = {
          &Watcher::onKdeShowDesktop, &Watcher::onKdeWindow,     &Watcher::onKdeArray,
          &Watcher::onKdeText,        &Watcher::onKdeWindowUuid, &Watcher::onKdeManagerNothing,
      };
      wl_proxy_add_listener(w->kdeManager_, listenerOf(&listener), w);
      return;
    }
    // A second manager is ignored. Version 1 is too old because the full-screen state came with
    // version 2.
    if (w->manager_ || std::strcmp(interface, kManagerInterface.name) != 0 || version < 2) return;
    w->manager_ = static_cast<wl_proxy*>(
        wl_registry_bind(registry, name, &kManagerInterface, std::min<uint32_t>(version, 3)));
    static const ManagerListener listener = {&Watcher::onToplevel, &Watcher::onFinished};
    wl_proxy_add_listener(w->manager_, listenerOf(&listener), w);
  }
  static void onGlobalRemove(void*, wl_registry*, uint32_t) {}

  // libwayland has already created the handle's proxy. Its listener must be set before this
  // returns, since the window's first events may be next in the queue.
  static void onToplevel(void* self, wl_proxy*, wl_proxy* handle) {
    auto* w = static_cast<Watcher*>(self);
    w->toplevels_.push_back({handle, false, {}});
    static const HandleListener listener = {
        &Watcher::onText,  &Watcher::onText, &Watcher::onOutputEnter, &Watcher::onOutputLeave,
        &Watcher::onState, &Watcher::onDone, &Watcher::onClosed,      &Watcher::onParent,
    };
    wl_proxy_add_listener(handle, listenerOf(&listener), w);
  }
  // The manager sends nothing more after this. Clearing the pointer keeps the destructor from
  // using it again; windows already listed stay until they close.
  static void onFinished(void* self, wl_proxy*) {
    auto* w = static_cast<Watcher*>(self);
    wl_proxy_destroy(w->manager_);
    w->manager_ = nullptr;
  }

  // The empty handlers are needed: libwayland aborts the program when an event arrives whose
  // listener entry is null.
  static void onKdeShowDesktop(void*, wl_proxy*, uint32_t) {}
  static void onKdeArray(void*, wl_proxy*, wl_array*) {}
  static void onKdeText(void*, wl_proxy*, const char*) {}
  static void onKdeManagerNothing(void*, wl_proxy*) {}
  // Both events come for each window from a server with uuids; the number serves only without.
  static void onKdeWindow(void* self, wl_proxy* manager, uint32_t id) {
    auto* w = static_cast<Watcher*>(self);
    if (w->kdeByUuid_) return;
    // Sends the request and returns the new window's proxy, which takes the manager's version. The
    // null fills the place of "n" in the signature, where libwayland puts the new id.
    w->watchKde(
        wl_proxy_marshal_constructor(manager, kKdeGetWindow, &kKdeWindowInterface, nullptr, id));
  }
  static void onKdeWindowUuid(void* self, wl_proxy* manager, uint32_t, const char* uuid) {
    auto* w = static_cast<Watcher*>(self);
    if (!w->kdeByUuid_ || uuid == nullptr) return;
    w->watchKde(wl_proxy_marshal_constructor(manager, kKdeGetWindowByUuid, &kKdeWindowInterface,
                                             nullptr, uuid));
  }
  void watchKde(wl_proxy* window) {
    if (window == nullptr) return;
    toplevels_.push_back({window, true, {}});
    // One entry for each of the 17 window events, in their order; handlers are shared where the
    // arguments match. Only the state and unmapped ones do anything.
    static const KdeWindowListener listener = {
        &Watcher::onText,       &Watcher::onText,    &Watcher::onKdeState,
        &Watcher::onKdeInt,     &Watcher::onText,    &Watcher::onKdeUnmapped,
        &Watcher::onKdeNothing, &Watcher::onParent,  &Watcher::onKdeGeometry,
        &Watcher::onKdeNothing, &Watcher::onKdeUint, &Watcher::onText,
        &Watcher::onText,       &Watcher::onKdeMenu, &Watcher::onText,
        &Watcher::onText,       &Watcher::onText,
    };
    wl_proxy_add_listener(window, listenerOf(&listener), this);
  }
  static void onKdeNothing(void*, wl_proxy*) {}
  static void onKdeInt(void*, wl_proxy*, int32_t) {}
  static void onKdeUint(void*, wl_proxy*, uint32_t) {}
  static void onKdeGeometry(void*, wl_proxy*, int32_t, int32_t, uint32_t, uint32_t) {}
  static void onKdeMenu(void*, wl_proxy*, const char*, const char*) {}
  // The word carries the whole state, so both fields are set directly. For example, 9 (bits 0 and
  // 3) is active and full screen, while 8 is full screen but not active.
  static void onKdeState(void* self, wl_proxy* window, uint32_t flags) {
    auto* w = static_cast<Watcher*>(self);
    if (auto* t = w->find(window)) {
      t->active = (flags & kKdeActive) != 0;
      t->full = (flags & kKdeFullscreen) != 0;
    }
    w->update();
  }
  static void onKdeUnmapped(void* self, wl_proxy* window) { onClosed(self, window); }

  // The pointer is good only until toplevels_ next grows or shrinks. Null for a window not in the
  // list.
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
    // Each event lists the complete set of states, so one that is absent is off and an empty array
    // clears both.
    t->pendingActive = t->pendingFull = false;
    const auto* v = static_cast<const uint32_t*>(state->data);
    // The size is in bytes: 8 means two entries, and 2 and 3 together make the window active and
    // full screen.
    for (size_t i = 0; i < state->size / sizeof(uint32_t); ++i) {
      if (v[i] == kStateActivated) t->pendingActive = true;
      if (v[i] == kStateFullscreen) t->pendingFull = true;
    }
  }
  // Applies the state as a whole, so that a half-reported change is never judged.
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
    // Before the erase, because t points into the list. The erase then only compares the old
    // address. Updating last turns "fullscreen" off when the closed window was the one that caused
    // it.
    if (auto* t = w->find(handle)) destroyHandle(*t);
    std::erase_if(w->toplevels_, [handle](const Toplevel& t) { return t.handle == handle; });
    w->update();
  }

  static void destroyHandle(const Toplevel& t) {
    // Both opcodes are 7 but belong to different tables. The request tells the server; the next
    // call frees the client's side. Taking the entry off the list is left to the caller.
    wl_proxy_marshal(t.handle, t.kde ? kKdeWindowDestroy : kHandleDestroy);
    wl_proxy_destroy(t.handle);
  }

  // The output the island is on; a window full screen on another one leaves it alone.
  wl_output* islandOutput() const {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(island_));
    // Null until the island's widget is realized; the output is then unknown.
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(island_));
    GdkMonitor* m = gw ? gdk_display_get_monitor_at_window(display, gw) : nullptr;
    return m ? gdk_wayland_monitor_get_wl_output(m) : nullptr;
  }

  void update() {
    wl_output* mine = islandOutput();
    // A window must be both active and full screen, so one left full screen behind the active
    // window doesn't count. With the island on output A, a wlroots window on B alone gives false;
    // with the island's output unknown, any output will do.
    bool full = std::any_of(toplevels_.begin(), toplevels_.end(), [mine](const Toplevel& t) {
      return t.active && t.full &&
             (mine == nullptr || t.kde ||
              std::find(t.outputs.begin(), t.outputs.end(), mine) != t.outputs.end());
    });
    // Window events are frequent, so only a change is passed on. As the state starts as false, the
    // first event emitted is always true.
    if (full == fullscreen_) return;
    fullscreen_ = full;
    events_.emit("fullscreen", full);
  }

  const Events& events_;
  GtkWindow* island_;
  wl_display* display_;
  wl_registry* registry_;
  wl_proxy* manager_ = nullptr;
  wl_proxy* kdeManager_ = nullptr;
  // Set before the manager is bound, so it is settled when the first window is announced.
  bool kdeByUuid_ = false;
  // Owns the proxies: an entry's handle must go through destroyHandle before the entry is dropped.
  std::vector<Toplevel> toplevels_;
  bool fullscreen_ = false;
};

}  // namespace

// Returns a watcher even where the compositor offers neither list; it then never emits anything.
std::unique_ptr<Service> startWaylandFullscreenWatcher(const ServiceContext& ctx,
                                                       GtkWindow* island) {
  return std::make_unique<Watcher>(ctx.events, island);
}

}  // namespace vorlin
