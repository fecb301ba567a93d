/*
 * Holds the shortcut logic that needs no display: the built-in key choices, their translation into
 * X key symbols and two text notations, the choice of who takes the keys, and the state shared
 * between threads. Requests are numbered: a caller takes a number from requestRegistration(), the
 * registering thread reports it through markRegistered(), and waitRegistered() wakes once that
 * number is reached.
 */
#include "shortcuts/hotkeys.h"

#include <array>

// Key symbol values only (plain numbers): nothing of X is linked here.
#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

namespace vorlin::shortcuts {

std::vector<Hotkey> builtInMuteChoices() {
  // The modifiers are added bits: 12 is 8 + 4, Super and Shift, and 0x41 is the code of A.
  return {{12, 0x41, "Win+Shift+A"}, {3, 0x4D, "Ctrl+Alt+M"}, {6, 0x78, "Ctrl+Shift+F9"}};
}

std::vector<Hotkey> builtInNotesChoices() {
  return {{3, 0x50, "Ctrl+Alt+P"}, {6, 0x77, "Ctrl+Shift+F8"}, {6, 0x79, "Ctrl+Shift+F10"}};
}

HotkeyStatus registerChoices(KeyGrabber& grabber, int slot, const std::vector<Hotkey>& choices) {
  // The slot's old key goes first, so an empty list leaves the slot without a key.
  grabber.release(slot);
  if (choices.empty()) return {};
  for (const Hotkey& k : choices) {
    // An entry without a key is skipped, yet its label can still be the one shown when no choice
    // can be had.
    if (k.vk == 0) continue;
    if (grabber.grab(slot, k)) return {k.label, true};
  }
  return {choices.front().label, false};
}

std::optional<KeyName> keyOfVk(uint32_t vk) {
  // Letters and digits: the keysym is the character's code, and its name the character.
  if (vk >= 0x41 && vk <= 0x5A)
    return KeyName{std::string(1, static_cast<char>('a' + vk - 0x41)), XK_a + vk - 0x41};
  if (vk >= 0x30 && vk <= 0x39) return KeyName{std::string(1, static_cast<char>(vk)), vk};
  // F1 to F24: 0x78 is 120, which gives "F9" and XK_F1 + 8.
  if (vk >= 112 && vk <= 135) {
    std::string name = "F";
    name += std::to_string(vk - 111);
    return KeyName{name, XK_F1 + vk - 112};
  }
  static const struct {
    uint32_t vk;
    const char* name;
    uint32_t keysym;
  } kNamed[] = {{32, "space", XK_space},
                {19, "Pause", XK_Pause},
                {145, "Scroll_Lock", XK_Scroll_Lock},
                {45, "Insert", XK_Insert},
                {36, "Home", XK_Home},
                {35, "End", XK_End},
                {33, "Page_Up", XK_Page_Up},
                {34, "Page_Down", XK_Page_Down}};
  for (const auto& k : kNamed) {
    if (k.vk == vk) return KeyName{k.name, k.keysym};
  }
  return std::nullopt;
}

namespace {

// The key's name after its modifiers, each written as the notation writes it (Ctrl, Alt, Shift,
// Super).
std::optional<std::string> written(const Hotkey& k, const std::array<const char*, 4>& mods) {
  auto key = keyOfVk(k.vk);
  if (!key) return std::nullopt;
  std::string out;
  // The pairs fix the written order whatever the bit values: mods 6 with 0x78 becomes
  // "CTRL+SHIFT+F9" or "<Control><Shift>F9".
  for (auto [bit, name] : {std::pair{2u, mods[0]}, {1u, mods[1]}, {4u, mods[2]}, {8u, mods[3]}})
    if (k.mods & bit) out += name;
  return out + key->name;
}

}  // namespace

std::optional<std::string> portalTrigger(const Hotkey& k) {
  return written(k, {"CTRL+", "ALT+", "SHIFT+", "LOGO+"});
}

std::optional<std::string> gtkAccelerator(const Hotkey& k) {
  return written(k, {"<Control>", "<Alt>", "<Shift>", "<Super>"});
}

ShortcutPath chooseShortcutPath(bool hasXDisplay, bool waylandSession, bool portalOffersShortcuts) {
  // An X session keeps to X grabs even if a portal is offered; a Wayland session without one falls
  // back to X when a display is there.
  if (portalOffersShortcuts && (waylandSession || !hasXDisplay)) return ShortcutPath::Portal;
  if (hasXDisplay) return ShortcutPath::X11;
  return ShortcutPath::None;
}

HotkeyState::HotkeyState() {
  choices_[kMute] = builtInMuteChoices();
  choices_[kNotes] = builtInNotesChoices();
}

std::vector<Hotkey> HotkeyState::choices(int slot) const {
  std::lock_guard lock(choicesMutex_[slot]);
  return choices_[slot];
}

void HotkeyState::setChoices(int slot, std::vector<Hotkey> c) {
  std::lock_guard lock(choicesMutex_[slot]);
  choices_[slot] = std::move(c);
}

HotkeyStatus HotkeyState::status(int slot) const {
  std::lock_guard lock(statusMutex_[slot]);
  return status_[slot];
}

void HotkeyState::setStatus(int slot, HotkeyStatus s) {
  std::lock_guard lock(statusMutex_[slot]);
  status_[slot] = std::move(s);
}

uint64_t HotkeyState::requestRegistration() {
  std::lock_guard lock(generationMutex_);
  return ++requested_;
}

uint64_t HotkeyState::requested() const {
  std::lock_guard lock(generationMutex_);
  return requested_;
}

void HotkeyState::markRegistered(uint64_t n) {
  {
    std::lock_guard lock(generationMutex_);
    // The number only rises, so a late report of an older request cannot undo a newer one.
    if (n > registered_) registered_ = n;
  }
  registeredCv_.notify_all();
}

bool HotkeyState::waitRegistered(uint64_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(generationMutex_);
  // Any number at or above n will do, as one registration can answer several requests; false means
  // the time ran out.
  return registeredCv_.wait_for(lock, timeout, [&] { return registered_ >= n; });
}

}  // namespace vorlin::shortcuts
