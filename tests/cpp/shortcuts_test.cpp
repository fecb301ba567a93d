/*
 * Checks the hotkey logic without a desktop: which of several choices is registered, how keys are
 * spelled for the portal and GTK, which path delivers them and when a press counts. Grabs go to an
 * in-memory fake, and press times are computed instead of slept through; only the registration
 * test uses a thread and real waits. PressFilter tells repeats from new presses by shortcut and
 * time, while HeldKeys remembers which shortcut a key started, so that its release finds the same
 * one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "shortcuts/hotkeys.h"

namespace vorlin::shortcuts {
namespace {

class FakeGrabber : public KeyGrabber {
 public:
  std::vector<std::string> taken;
  std::vector<std::string> tried;
  bool grab(int, const Hotkey& k) override {
    tried.push_back(k.label);
    // Only the label is compared; modifiers and key code play no part in a refusal.
    return std::find(taken.begin(), taken.end(), k.label) == taken.end();
  }
  void release(int) override {}
};

TEST(HotkeyTest, FallsBackAlongTheChoices) {
  struct Case {
    std::vector<std::string> taken;
    std::vector<Hotkey> choices;
    std::string label;
    bool ok;
  };
  // When every choice is taken, the status keeps the first label with `ok` false. A choice with
  // key 0 is only modifiers and is passed over: the fake would have granted "Ctrl", yet "Pause" is
  // registered, or nothing.
  for (const Case& c : std::vector<Case>{
           {{}, builtInMuteChoices(), "Win+Shift+A", true},
           {{"Win+Shift+A"}, builtInMuteChoices(), "Ctrl+Alt+M", true},
           {{"Win+Shift+A", "Ctrl+Alt+M", "Ctrl+Shift+F9"},
            builtInMuteChoices(),
            "Win+Shift+A",
            false},
           {{}, {{0, 120, "F9"}}, "F9", true},
           {{}, {{2, 0, "Ctrl"}, {0, 19, "Pause"}}, "Pause", true},
           {{}, {{2, 0, "Ctrl"}}, "Ctrl", false},
           {{}, {}, "", false},
       }) {
    FakeGrabber g;
    g.taken = c.taken;
    HotkeyStatus s = registerChoices(g, 0, c.choices);
    EXPECT_EQ(s.label, c.label);
    EXPECT_EQ(s.ok, c.ok) << c.label;
  }
}

TEST(HotkeyTest, PortalNotationAndWhoTakesTheKeys) {
  // The modifiers add up as Alt 1, Ctrl 2, Shift 4 and Logo 8, so 12 is Shift with Logo. Function
  // keys count on from 111: 0x78 is 120, hence F9, and 135 is F24.
  for (auto [k, want] : std::vector<std::pair<Hotkey, std::optional<std::string>>>{
           {{12, 0x41, ""}, "SHIFT+LOGO+a"},
           {{3, 0x4D, ""}, "CTRL+ALT+m"},
           {{6, 0x78, ""}, "CTRL+SHIFT+F9"},
           {{0, 135, ""}, "F24"},
           {{1, 0x35, ""}, "ALT+5"},
           {{0, 19, ""}, "Pause"},
           {{2, 34, ""}, "CTRL+Page_Down"},
           {{2, 0, ""}, std::nullopt},
           {{2, 0xBA, ""}, std::nullopt},  // a key the recorder never gives
       }) {
    EXPECT_EQ(portalTrigger(k), want) << k.vk;
  }
  EXPECT_EQ(gtkAccelerator({12, 0x41, ""}), "<Shift><Super>a");
  EXPECT_EQ(gtkAccelerator({3, 0x4D, ""}), "<Control><Alt>m");
  EXPECT_EQ(gtkAccelerator({6, 0x78, ""}), "<Control><Shift>F9");
  EXPECT_EQ(gtkAccelerator({2, 0xBA, ""}), std::nullopt);
  using P = ShortcutPath;
  // (X display, Wayland session, portal with shortcuts) -> path
  EXPECT_EQ(chooseShortcutPath(true, false, true), P::X11);
  EXPECT_EQ(chooseShortcutPath(true, true, true), P::Portal);  // XWayland sees keys only with focus
  // With no portal to turn to, X11 is still chosen over nothing.
  EXPECT_EQ(chooseShortcutPath(true, true, false), P::X11);
  EXPECT_EQ(chooseShortcutPath(false, true, true), P::Portal);
  EXPECT_EQ(chooseShortcutPath(false, false, true), P::Portal);
  EXPECT_EQ(chooseShortcutPath(false, true, false), P::None);
}

TEST(HotkeyTest, APressFiresOnceWhileHeldAndAgainAfterALostRelease) {
  using namespace std::chrono_literals;
  PressFilter f;
  auto t = std::chrono::steady_clock::time_point{} + 10s;
  EXPECT_TRUE(f.press(0, t));
  EXPECT_FALSE(f.press(0, t + 30ms));  // the desktop repeats a held key
  EXPECT_FALSE(f.press(0, t + 400ms));
  EXPECT_TRUE(f.press(1, t + 410ms));  // the other shortcut is its own
  f.release(0);
  EXPECT_TRUE(f.press(0, t + 420ms));
  // This comes 1.58 s after the last press, while the repeat refused above came 370 ms after the
  // one before it.
  EXPECT_TRUE(f.press(0, t + 2s));  // no release ever came: a later press still counts
}

// A key's release ends the hold that key started: push to talk on Pause beside the mute on
// Ctrl+Pause, whose releases once went to the mute and left the microphones live.
TEST(HotkeyTest, AReleaseEndsTheHoldItsKeyStartedAndEveryHoldCanEndAtOnce) {
  // Not the numbering Hotkey uses: Pause is 19 in the tables above and 127 here.
  constexpr uint32_t kPause = 127, kF8 = 74;
  HeldKeys h;
  EXPECT_TRUE(h.press(Shortcuts::kTalk, kPause));
  EXPECT_FALSE(h.press(Shortcuts::kTalk, kPause)) << "a repeat";
  EXPECT_EQ(h.release(kPause), Shortcuts::kTalk);
  EXPECT_EQ(h.release(kPause), -1);
  EXPECT_TRUE(h.press(Shortcuts::kMute, kPause));  // Ctrl+Pause
  EXPECT_EQ(h.release(kPause), Shortcuts::kMute);
  // A press without a shortcut must leave no hold behind, or the next press of the same key would
  // pass for a repeat.
  EXPECT_FALSE(h.press(-1, kF8)) << "no shortcut's key";
  EXPECT_TRUE(h.press(Shortcuts::kTalk, kF8));
  EXPECT_TRUE(h.press(Shortcuts::kNotes, kPause));
  EXPECT_TRUE(h.any());
  // The order matters to the comparison, and it is neither that of the presses nor of rising key
  // codes: Talk came first, on the lower code.
  EXPECT_EQ(h.releaseAll(), (std::vector<int>{Shortcuts::kNotes, Shortcuts::kTalk}));
  EXPECT_FALSE(h.any());
  // The real release may still arrive after everything was ended, and must then find nothing.
  EXPECT_EQ(h.release(kF8), -1);
}

TEST(HotkeyTest, ACommandWaitsForItsOwnRegistrationOnly) {
  HotkeyState s;
  uint64_t first = s.requestRegistration();
  uint64_t second = s.requestRegistration();
  std::thread registrar([&] { s.markRegistered(first); });
  EXPECT_TRUE(s.waitRegistered(first, std::chrono::seconds(5)));
  registrar.join();
  // The first registration being done must not answer for the second, so this wait runs out.
  EXPECT_FALSE(s.waitRegistered(second, std::chrono::milliseconds(10)));
  s.markRegistered(second);
  // A later registration leaves the earlier one answered, even with no time to wait.
  EXPECT_TRUE(s.waitRegistered(first, std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace vorlin::shortcuts
