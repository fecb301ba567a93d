#pragma once

#include <string>

// What the shortcuts service offers the other services: the state of a shortcut, and its
// presses. The one header of this folder that others include.
namespace vorlin::shortcuts {

// A shortcut's registration: the keys the user presses (or the first choice, when none could be
// had), whether it works, and what hears it: "x11" (a grab on the X server, which under a
// Wayland compositor sees keys only while an X11 window has the focus) or "portal" (the
// desktop's global shortcuts); empty while it does not work.
// `desktop` tells what the desktop's portal said to a bind that did not take: "asking" while it
// asks the user to confirm the shortcuts (GNOME's dialog), "declined" once they were refused;
// empty otherwise.
struct HotkeyStatus {
  std::string label;
  bool ok = false;
  std::string via = {};
  std::string desktop = {};
};

// Someone who acts on a shortcut besides the interface (the microphone service on the mute
// shortcut).
class ShortcutListener {
 public:
  // The shortcut thread, once per press.
  virtual void pressed(int slot) = 0;
  // The shortcut thread, when the keys of a press go up (where the path tells: an X11 grab, the
  // portal's Deactivated).
  virtual void released(int /*slot*/) {}
  // After every registration, from whichever thread carried it out.
  virtual void registered() = 0;

 protected:
  ~ShortcutListener() = default;
};

class Shortcuts {
 public:
  static constexpr int kMute = 0;
  static constexpr int kNotes = 1;
  // Push to talk: held, the microphones the island holds muted are live.
  static constexpr int kTalk = 2;
  static constexpr int kSlots = 3;

  virtual HotkeyStatus status(int slot) const = 0;
  // A listener stays subscribed until it unsubscribes, which it does before it goes away.
  virtual void subscribe(ShortcutListener* l) = 0;
  virtual void unsubscribe(ShortcutListener* l) = 0;
  // What a press of the slot's keys does: from the shortcut thread, or for a command-line action
  // on the main thread (a desktop's own shortcut running `vorlin --toggle-mute`).
  virtual void pressed(int slot) = 0;

 protected:
  ~Shortcuts() = default;
};

}  // namespace vorlin::shortcuts
