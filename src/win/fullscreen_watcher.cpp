#include "win/fullscreen_watcher.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "base/xcb_handles.h"

namespace vorlin {
namespace {

// A missed notification costs at most this long.
constexpr int kSafetyReadMs = 10'000;

template <typename T>
using Reply = XcbReply<T>;

xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
  Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

class Watcher {
 public:
  explicit Watcher(xcb_connection_t* c) : c_(c) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    active_ = atom(c, "_NET_ACTIVE_WINDOW");
    state_ = atom(c, "_NET_WM_STATE");
    fullscreen_ = atom(c, "_NET_WM_STATE_FULLSCREEN");
    watch(root_);
  }

  // Empty when the query failed (no active window property is not a failure).
  std::optional<bool> read() {
    Reply<xcb_get_property_reply_t> act(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, active_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
    if (!act) return std::nullopt;
    if (act->format != 32 || xcb_get_property_value_length(act.get()) < 4) return false;
    xcb_window_t w = *static_cast<xcb_window_t*>(xcb_get_property_value(act.get()));
    if (w == XCB_NONE) return false;
    if (w != watched_) {
      watch(w);  // so that its state changes wake us
      watched_ = w;
    }
    // Any type: tools that set the property by hand write it as CARDINAL.
    Reply<xcb_get_property_reply_t> st(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, w, state_, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr));
    if (!st) return std::nullopt;  // the window went away between the two reads
    if (st->format != 32) return false;
    auto* atoms = static_cast<uint32_t*>(xcb_get_property_value(st.get()));
    int n = xcb_get_property_value_length(st.get()) / 4;
    for (int i = 0; i < n; ++i) {
      if (atoms[i] == fullscreen_) return true;
    }
    return false;
  }

  // Waits for a property change, a wake-up on `stopFd` or the safety re-read; false when the
  // connection is gone or the watcher should end.
  bool wait(int stopFd, const std::atomic<bool>& stopping) {
    pollfd p[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {stopFd, POLLIN, 0}};
    ::poll(p, 2, kSafetyReadMs);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) std::free(e);
    return !stopping && xcb_connection_has_error(c_) == 0;
  }

 private:
  void watch(xcb_window_t w) {
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Checked, so that a window that vanished gives an error reply instead of an event.
    std::free(xcb_request_check(
        c_, xcb_change_window_attributes_checked(c_, w, XCB_CW_EVENT_MASK, &mask)));
  }

  xcb_connection_t* c_;
  xcb_window_t root_;
  xcb_window_t watched_ = XCB_NONE;
  xcb_atom_t active_, state_, fullscreen_;
};

class FullscreenWatcher final : public Service {
 public:
  explicit FullscreenWatcher(const Events& events) {
    thread_ = std::thread([this, &events] {
      pthread_setname_np(pthread_self(), "vorlin-fullscr");
      XcbConnection c(xcb_connect(nullptr, nullptr));
      if (xcb_connection_has_error(c.get())) return;  // no X display: never full screen
      Watcher watcher(c.get());
      bool was = false;
      do {
        auto r = watcher.read();
        bool now = fullscreenFrom(r ? &*r : nullptr);
        if (now != was) {
          was = now;
          events.emit("fullscreen", now);
        }
      } while (watcher.wait(stop_.fd(), stopping_));
    });
  }

  ~FullscreenWatcher() override {
    stopping_ = true;
    stop_.give();
    thread_.join();
  }

 private:
  Wakeup stop_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Service> startFullscreenWatcher(const ServiceContext& ctx) {
  return std::make_unique<FullscreenWatcher>(ctx.events);
}

}  // namespace vorlin
