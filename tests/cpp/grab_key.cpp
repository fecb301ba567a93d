// Test helper: another X client that holds Super+Shift+A (every lock variant) until killed,
// as a desktop that binds the combination itself would.
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

int main() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // The keycode of 'a' in the server's map.
  const xcb_setup_t* setup = xcb_get_setup(c);
  auto* map = xcb_get_keyboard_mapping_reply(
      c,
      xcb_get_keyboard_mapping(c, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1),
      nullptr);
  xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  int n = xcb_get_keyboard_mapping_keysyms_length(map);
  xcb_keycode_t code = 0;
  for (int i = 0; i < n && !code; ++i) {
    if (syms[i] == 'a')
      code = static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
  }
  free(map);
  for (int lock :
       {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), int(XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK)}) {
    xcb_grab_key(c, 1, root, static_cast<uint16_t>(XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT | lock),
                 code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  }
  xcb_flush(c);
  std::puts("grabbed");
  std::fflush(stdout);
  pause();
}
