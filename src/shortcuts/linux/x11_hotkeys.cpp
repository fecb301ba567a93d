#include "shortcuts/linux/x11_hotkeys.h"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>
#include <poll.h>
#include <unistd.h>
// xcb's XKB header names a member `explicit`, a C++ keyword: renamed while it is read (it
// holds since libxcb 1.x; drop once the header avoids the name).
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>
#include <vector>

#include "base/xcb_handles.h"

namespace vorlin::shortcuts {

namespace {

template <typename T>
using Reply = XcbReply<T>;

class XcbGrabber final : public KeyGrabber {
 public:
  explicit XcbGrabber(xcb_connection_t* c) : c_(c) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_setup_t* setup = xcb_get_setup(c);
    minKey_ = setup->min_keycode;
    maxKey_ = setup->max_keycode;
    readKeyboard();
  }

  bool grab(int slot, const Hotkey& k) override {
    if (isMouseButton(k.vk)) return grabButton(slot, k);
    auto key = keyOfVk(k.vk);
    if (!key) return false;
    xcb_keycode_t code = keycodeOf(key->keysym);
    if (code == 0) return false;
    const uint16_t mods = modsOf(k);
    std::vector<std::pair<xcb_keycode_t, uint16_t>> taken;
    for (uint16_t v : lockVariants()) {
      xcb_void_cookie_t ck = xcb_grab_key_checked(c_, 1, root_, mods | v, code, XCB_GRAB_MODE_ASYNC,
                                                  XCB_GRAB_MODE_ASYNC);
      if (xcb_generic_error_t* e = xcb_request_check(c_, ck)) {
        std::free(e);  // BadAccess: another client holds it
        for (auto [kc, m] : taken) xcb_ungrab_key(c_, kc, root_, m);
        xcb_flush(c_);
        return false;
      }
      taken.emplace_back(code, mods | v);
    }
    grabs_[slot] = taken;
    keys_[slot] = {code, mods};
    return true;
  }

  // A side button of the mouse (8 or 9), anywhere on the screen.
  bool grabButton(int slot, const Hotkey& k) {
    const uint8_t button = k.vk == kBackButton ? 8 : 9;
    const uint16_t mods = modsOf(k);
    std::vector<uint16_t> taken;
    for (uint16_t v : lockVariants()) {
      xcb_void_cookie_t ck = xcb_grab_button_checked(
          c_, 0, root_, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, button, mods | v);
      if (xcb_generic_error_t* e = xcb_request_check(c_, ck)) {
        std::free(e);
        for (uint16_t m : taken) xcb_ungrab_button(c_, button, root_, m);
        xcb_flush(c_);
        return false;
      }
      taken.push_back(mods | v);
    }
    buttonGrabs_[slot] = taken;
    buttons_[slot] = {button, mods};
    return true;
  }

  void release(int slot) override {
    for (auto [kc, m] : grabs_[slot]) xcb_ungrab_key(c_, kc, root_, m);
    for (uint16_t m : buttonGrabs_[slot]) xcb_ungrab_button(c_, buttons_[slot].first, root_, m);
    grabs_[slot].clear();
    buttonGrabs_[slot].clear();
    keys_[slot] = {0, 0};
    buttons_[slot] = {0, 0};
    xcb_flush(c_);
  }

  // The slot a key press belongs to, or -1.
  int slotOf(xcb_keycode_t code, uint16_t state) const {
    for (int s = 0; s < HotkeyState::kSlots; ++s) {
      if (keys_[s].first == code && keys_[s].first != 0 && keys_[s].second == relevant(state))
        return s;
    }
    return -1;
  }
  int slotOfButton(uint8_t button, uint16_t state, bool anyMods) const {
    for (int s = 0; s < HotkeyState::kSlots; ++s) {
      if (buttons_[s].first == button && button != 0 &&
          (anyMods || buttons_[s].second == relevant(state)))
        return s;
    }
    return -1;
  }

 private:
  static uint16_t relevant(uint16_t state) {
    return state & (XCB_MOD_MASK_1 | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4);
  }
  static uint16_t modsOf(const Hotkey& k) {
    uint16_t mods = 0;
    if (k.mods & 1) mods |= XCB_MOD_MASK_1;  // Alt
    if (k.mods & 2) mods |= XCB_MOD_MASK_CONTROL;
    if (k.mods & 4) mods |= XCB_MOD_MASK_SHIFT;
    if (k.mods & 8) mods |= XCB_MOD_MASK_4;  // Super
    return mods;
  }
  // The same combination with Caps Lock or Num Lock on must work too.
  std::vector<uint16_t> lockVariants() const {
    std::vector<uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    if (numLock_) {
      variants.push_back(numLock_);
      variants.push_back(numLock_ | XCB_MOD_MASK_LOCK);
    }
    return variants;
  }

  // The keysym table is filled first because the Num Lock lookup searches it. Without a Num Lock
  // bit, grab() makes two variants instead of four.
  void readKeyboard() {
    Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, minKey_, maxKey_ - minKey_ + 1), nullptr));
    if (map) {
      per_ = map->keysyms_per_keycode;
      xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
      syms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map.get()));
    }
    Reply<xcb_get_modifier_mapping_reply_t> mods(
        xcb_get_modifier_mapping_reply(c_, xcb_get_modifier_mapping(c_), nullptr));
    xcb_keycode_t numLockCode = keycodeOf(XK_Num_Lock);
    if (mods && numLockCode) {
      xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods.get());
      // Row m lists the keys of modifier bit 1 << m, so Num Lock found in row 4 gives 0x10.
      for (int m = 0; m < 8; ++m) {
        for (int i = 0; i < mods->keycodes_per_modifier; ++i) {
          if (codes[m * mods->keycodes_per_modifier + i] == numLockCode)
            numLock_ = static_cast<uint16_t>(1 << m);
        }
      }
    }
  }

  xcb_keycode_t keycodeOf(uint32_t keysym) const {
    // Each keycode has per_ consecutive entries: with minKey_ 8 and per_ 7, index 212 is keycode 8
    // + 30 = 38. A per_ of 0 (no table) ends the loop before the division.
    for (size_t i = 0; per_ && i < syms_.size(); ++i) {
      if (syms_[i] == keysym) return static_cast<xcb_keycode_t>(minKey_ + i / per_);
    }
    return 0;
  }

  xcb_connection_t* c_;
  xcb_window_t root_;
  xcb_keycode_t minKey_, maxKey_;
  int per_ = 0;
  std::vector<xcb_keysym_t> syms_;
  uint16_t numLock_ = 0;
  std::vector<std::pair<xcb_keycode_t, uint16_t>> grabs_[HotkeyState::kSlots];
  std::pair<xcb_keycode_t, uint16_t> keys_[HotkeyState::kSlots]{};
  std::vector<uint16_t> buttonGrabs_[HotkeyState::kSlots];
  std::pair<uint8_t, uint16_t> buttons_[HotkeyState::kSlots]{};
};

}  // namespace

// Asks the server not to send the release that X's auto-repeat puts before each repeated press
// (XKB's detectable auto-repeat), so that a held key is one press and one release. Answers
// whether the server agreed; without it the repeats are told by their pairs (below).
bool detectableAutoRepeat(xcb_connection_t* c) {
  XcbReply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
      c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
  if (!use || !use->supported) return false;
  const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
  XcbReply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
      c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
  return flags && (flags->value & flag);
}

void runX11Shortcuts(ShortcutThread& t, xcb_connection_t* c, GMainContext* alsoRun) {
  XcbGrabber grabber(c);
  const bool detectable = detectableAutoRepeat(c);
  auto registerGrabs = [&] {
    uint64_t asked = t.state.requested();
    for (int slot = 0; slot < HotkeyState::kSlots; ++slot) {
      auto status = registerChoices(grabber, slot, t.state.choices(slot));
      if (status.ok) status.via = "x11";
      t.state.setStatus(slot, status);
    }
    t.state.markRegistered(asked);
    if (t.registered) t.registered();
  };
  // Keys are told from buttons by the bit above a key code.
  constexpr uint32_t kButton = 0x100;
  HeldKeys held;
  auto releaseAll = [&] {
    for (int slot : held.releaseAll())
      if (t.released) t.released(slot);
  };
  auto registerAll = [&] {
    // New keys may never send the old ones' release: a hold ends with its registration.
    releaseAll();
    registerGrabs();
  };
  // The grab's focus events on the root tell when it ends other than by the key's release: an
  // XKB grab-break action, or a grab of another client's taking the keyboard.
  const uint32_t focus = XCB_EVENT_MASK_FOCUS_CHANGE;
  xcb_change_window_attributes(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root,
                               XCB_CW_EVENT_MASK, &focus);
  registerGrabs();
  t.running = true;
  auto press = [&](int slot, uint32_t key) {
    // Held down: the key repeats, the shortcut fires once.
    if (held.press(slot, key)) t.pressed(slot);
  };
  auto release = [&](uint32_t key) {
    int slot = held.release(key);
    if (slot >= 0 && t.released) t.released(slot);
  };
  auto handle = [&](xcb_generic_event_t* e) {
    uint8_t type = e->response_type & 0x7f;
    if (type == XCB_KEY_PRESS) {
      auto* k = reinterpret_cast<xcb_key_press_event_t*>(e);
      press(grabber.slotOf(k->detail, k->state), k->detail);
    } else if (type == XCB_KEY_RELEASE) {
      // While a grabbed key is down the keyboard is ours: the modifiers' releases come too, and
      // may come first. The key's own release ends the hold it started, whichever shortcut that
      // was.
      release(reinterpret_cast<xcb_key_release_event_t*>(e)->detail);
    } else if (type == XCB_BUTTON_PRESS) {
      auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
      press(grabber.slotOfButton(b->detail, b->state, false), kButton | b->detail);
    } else if (type == XCB_BUTTON_RELEASE) {
      release(kButton | reinterpret_cast<xcb_button_release_event_t*>(e)->detail);
    } else if (type == XCB_FOCUS_OUT) {
      // Our grab ends with the key's release (which comes first) or is taken from us: either
      // way a hold still running now has lost its release.
      auto* f = reinterpret_cast<xcb_focus_out_event_t*>(e);
      if (held.any() && (f->mode == XCB_NOTIFY_MODE_UNGRAB || f->mode == XCB_NOTIFY_MODE_GRAB))
        releaseAll();
    }
  };
  // GLib's sources are polled with the display's (GPollFD is laid out as pollfd on Unix).
  static_assert(sizeof(GPollFD) == sizeof(pollfd));
  std::vector<pollfd> fds;
  if (alsoRun) g_main_context_acquire(alsoRun);
  for (;;) {
    fds.assign({{xcb_get_file_descriptor(c), POLLIN, 0}, {t.wake.fd(), POLLIN, 0}});
    gint priority = 0, timeout = -1, glibFds = 0;
    if (alsoRun) {
      g_main_context_prepare(alsoRun, &priority);
      for (;;) {
        fds.resize(2 + static_cast<size_t>(glibFds));
        gint n = g_main_context_query(alsoRun, priority, &timeout,
                                      reinterpret_cast<GPollFD*>(fds.data() + 2), glibFds);
        if (n <= glibFds) {
          fds.resize(2 + static_cast<size_t>(n));
          glibFds = n;
          break;
        }
        glibFds = n;
      }
    }
    ::poll(fds.data(), fds.size(), timeout);
    if (alsoRun) {
      g_main_context_check(alsoRun, priority, reinterpret_cast<GPollFD*>(fds.data() + 2), glibFds);
      g_main_context_dispatch(alsoRun);
    }
    if (t.portalBack) break;
    if (fds[1].revents) {
      t.wake.drain();
      if (t.stopping) break;
      registerAll();
    }
    xcb_generic_event_t* e = xcb_poll_for_event(c);
    while (e) {
      xcb_generic_event_t* next = xcb_poll_for_queued_event(c);
      // Without detectable auto-repeat a repeat shows as a release followed at once by a press
      // of the same key at the same time: both are dropped.
      uint8_t type = e->response_type & 0x7f;
      if (!detectable && type == XCB_KEY_RELEASE && next &&
          (next->response_type & 0x7f) == XCB_KEY_PRESS &&
          reinterpret_cast<xcb_key_press_event_t*>(next)->detail ==
              reinterpret_cast<xcb_key_release_event_t*>(e)->detail &&
          reinterpret_cast<xcb_key_press_event_t*>(next)->time ==
              reinterpret_cast<xcb_key_release_event_t*>(e)->time) {
        std::free(e);
        std::free(next);
        e = xcb_poll_for_event(c);
        continue;
      }
      handle(e);
      std::free(e);
      e = next ? next : xcb_poll_for_event(c);
    }
    if (xcb_connection_has_error(c)) break;
  }
  if (alsoRun) g_main_context_release(alsoRun);
  // Keys held as the grabs end (the display went away, the portal took over, the thread ends)
  // are let go.
  releaseAll();
  t.running = false;
}

}  // namespace vorlin::shortcuts
