// A mouse and keyboard for headless KWin, which has no input device of its own: KDE's fake-input
// protocol, which KWin offers only to a program whose desktop entry asks for it.
//   kwin_input, then lines on standard input: "move X Y", "click" or "type TEXT"
// Positions are in KWin's logical pixels; TEXT is lower-case letters and spaces. The devices stay
// until standard input ends; each line is answered with "ok" once KWin has it.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// org_kde_kwin_fake_input (version 4), described to libwayland by hand.
const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr};
const wl_message kRequests[] = {
    {"authenticate", "ss", kNoTypes},  {"pointer_motion", "ff", kNoTypes},
    {"button", "uu", kNoTypes},        {"axis", "uf", kNoTypes},
    {"touch_down", "2uff", kNoTypes},  {"touch_motion", "2uff", kNoTypes},
    {"touch_up", "2u", kNoTypes},      {"touch_cancel", "2", kNoTypes},
    {"touch_frame", "2", kNoTypes},    {"pointer_motion_absolute", "3ff", kNoTypes},
    {"keyboard_key", "4uu", kNoTypes},
};
const wl_interface kFakeInput = {"org_kde_kwin_fake_input", 4, 11, kRequests, 0, nullptr};

enum Request : uint32_t { kAuthenticate = 0, kButton = 2, kMotionAbsolute = 9, kKey = 10 };
constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT

// Evdev key codes of a US layout's letters and the space bar.
uint32_t keyOf(char c) {
  static const char* const kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const uint32_t kFirst[] = {16, 30, 44};
  if (c == ' ') return 57;
  for (int r = 0; r < 3; ++r) {
    if (const char* at = std::strchr(kRows[r], c); at != nullptr && c != '\0') {
      return kFirst[r] + static_cast<uint32_t>(at - kRows[r]);
    }
  }
  return 0;
}

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
  if (std::strcmp(interface, kFakeInput.name) == 0 && version >= 4) {
    *static_cast<wl_proxy**>(data) =
        static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kFakeInput, 4));
  }
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "kwin_input: no Wayland display\n");
    return 1;
  }
  wl_proxy* input = nullptr;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &input);
  wl_display_roundtrip(display);
  if (input == nullptr) {
    std::fprintf(stderr, "kwin_input: KWin offers no fake input to this program\n");
    return 1;
  }
  wl_proxy_marshal(input, kAuthenticate, "Vorlin tests", "drives the island under test");
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    int x = 0, y = 0;
    if (verb == "move" && (words >> x >> y)) {
      wl_proxy_marshal(input, kMotionAbsolute, wl_fixed_from_int(x), wl_fixed_from_int(y));
    } else if (verb == "click") {
      wl_proxy_marshal(input, kButton, kLeftButton, 1u);
      wl_proxy_marshal(input, kButton, kLeftButton, 0u);
    } else if (verb == "type") {
      for (char c : line.substr(std::min(line.size(), std::size_t{5}))) {
        const uint32_t key = keyOf(c);
        if (key == 0) {
          std::fprintf(stderr, "kwin_input: cannot type %c\n", c);
          return 2;
        }
        wl_proxy_marshal(input, kKey, key, 1u);
        wl_proxy_marshal(input, kKey, key, 0u);
        wl_display_roundtrip(display);
      }
    } else {
      std::fprintf(stderr, "kwin_input: not understood: %s\n", line.c_str());
      return 2;
    }
    if (wl_display_roundtrip(display) < 0) return 1;
    std::printf("ok\n");
    std::fflush(stdout);
  }
  wl_proxy_destroy(input);
  wl_display_disconnect(display);
  return 0;
}
