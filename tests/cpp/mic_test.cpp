#include <gtest/gtest.h>

#include <thread>

#include "fake_sound.h"
#include "mic/marker.h"
#include "mic/mic_worker.h"
#include "temp_dir.h"

namespace vorlin::mic {
namespace {

using testing::FakeSound;
using vorlin::testing::slurp;
using vorlin::testing::spit;
using vorlin::testing::TempDir;

class MicCoreTest : public ::testing::Test {
 protected:
  TempDir tmp;
  std::filesystem::path marker = tmp.path() / "mic-guard.json";
  FakeSound sound;
  std::vector<Json> emitted;
  int guards = 0;
  MicCore core{sound, marker, false, 4242,
               MicHooks{[this](const Json& s) { emitted.push_back(s); },
                        [] {
                          return HotkeyStatus{"Win+Shift+A", true, "x11"};
                        },
                        [this] { ++guards; }, nullptr,
                        [] {
                          return HotkeyStatus{"Pause", true, "x11"};
                        },
                        [this] { ++refused; }}};
  int refused = 0;

  void SetUp() override {
    sound.mics = {{"usb", "USB Mic"}, {"builtin", "Built-in Mic", true}, {"virt", "Virtual Mic"}};
    sound.defaultId = "usb";
  }
  std::vector<bool> mutes() {
    std::vector<bool> out;
    for (auto& m : sound.mics) out.push_back(m.muted);
    return out;
  }
};

TEST_F(MicCoreTest, MuteTwiceThenRestoreGivesBackEachOwnState) {
  core.handle({MicCommand::SetMuted, true});
  EXPECT_EQ(mutes(), (std::vector<bool>{true, true, true}));
  sound.mics.push_back({"late", "Late Mic"});  // plugged in while muted
  core.handle({MicCommand::SetMuted, true});
  EXPECT_EQ(core.saved().size(), 4u);
  EXPECT_EQ(guards, 2);  // asked each time; launching once per run is the app's rule
  auto m = readMarker(marker);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->pid, 4242u);
  EXPECT_EQ(m->devices.at(1), (SavedDevice{"builtin", true}));

  core.handle({MicCommand::SetMuted, false});
  EXPECT_EQ(mutes(), (std::vector<bool>{false, true, false, false}));  // the pre-muted one stays
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_TRUE(core.saved().empty());
}

// Every app must hear silence while we say so: a microphone plugged in, or back after the sound
// server restarted, is muted too, and goes back to how it came.
TEST_F(MicCoreTest, MicrophonesThatAppearWhileMutedAreMutedAndRestoredAsTheyCame) {
  core.followAppearances();
  core.handle({MicCommand::SetMuted, true});
  core.followAppearances();
  EXPECT_EQ(mutes(), (std::vector<bool>{true, true, true}));

  sound.mics.push_back({"late", "Late Mic"});
  core.followAppearances();
  EXPECT_EQ(mutes(), (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(readMarker(marker)->devices.back(), (SavedDevice{"late", false}));

  // The user unmutes one by hand: not fought over.
  sound.find("virt")->muted = false;
  core.followAppearances();
  EXPECT_FALSE(sound.find("virt")->muted);

  // Unplugged and back, or the server restarted having forgotten every mute.
  sound.mics.pop_back();
  core.followAppearances();
  sound.mics.push_back({"late", "Late Mic"});
  sound.up = false;
  core.followAppearances();
  sound.up = true;
  for (auto& m : sound.mics) m.muted = false;
  core.followAppearances();
  EXPECT_EQ(mutes(), (std::vector<bool>{true, true, true, true}));

  core.handle({MicCommand::SetMuted, false});
  EXPECT_EQ(mutes(), (std::vector<bool>{false, true, false, false}));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// A marker that cannot be written (a full or read-only disk) does not keep the microphones
// live: they are muted, and the failure is reported.
// Push to talk opens what the island holds muted for as long as it is held, and never touches
// the saved states, so the marker (and a crash meanwhile) still puts each back as it was.
TEST_F(MicCoreTest, PushToTalkOpensWhatIsHeldMutedWhileHeldAndKeepsTheMarker) {
  core.handle({MicCommand::TalkDown});
  EXPECT_EQ(refused, 1) << "not muted by the island: nothing to open";
  EXPECT_EQ(mutes(), (std::vector<bool>{false, true, false}));
  core.handle({MicCommand::TalkUp});
  EXPECT_EQ(mutes(), (std::vector<bool>{false, true, false})) << "a release without a press";

  core.handle({MicCommand::SetMuted, true});
  core.leakCheck();
  const std::string marked = slurp(marker);
  core.handle({MicCommand::TalkDown});
  EXPECT_EQ(mutes(), (std::vector<bool>{false, true, false})) << "the one muted before stays";
  EXPECT_EQ(slurp(marker), marked);
  EXPECT_FALSE(core.leakCheckPending()) << "no leak check while the user speaks";
  Json st = core.status();
  EXPECT_EQ(st["talking"], true);
  EXPECT_EQ(st["muted"], false);
  EXPECT_EQ(st["mutedByUs"], true);
  EXPECT_EQ(st["talkHotkey"], "Pause");
  core.handle({MicCommand::TalkDown});  // the desktop says it twice
  core.handle({MicCommand::TalkUp});
  EXPECT_EQ(mutes(), (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(core.leakCheckPending()) << "the leak check once released";
  EXPECT_EQ(core.status()["talking"], false);
  EXPECT_EQ(slurp(marker), marked);

  // The mute shortcut while held ends the mute: live stays live, and the release does nothing.
  core.handle({MicCommand::TalkDown});
  core.handle({MicCommand::Toggle});
  EXPECT_EQ(mutes(), (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(std::filesystem::exists(marker));
  core.handle({MicCommand::TalkUp});
  EXPECT_EQ(mutes(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(refused, 1);
}

TEST(MicCoreMarkerTest, AFailedMarkerWriteStillMutesAndSaysSo) {
  TempDir tmp;
  testing::FakeSound sound;
  sound.mics = {{"usb", "USB Mic"}};
  sound.defaultId = "usb";
  spit(tmp.path() / "file", "x");
  std::vector<std::string> failures;
  MicHooks hooks;
  hooks.markerFailed = [&](const std::string& e) { failures.push_back(e); };
  MicCore core(sound, tmp.path() / "file" / "mic-guard.json", false, 1, hooks);
  core.handle({MicCommand::SetMuted, true});
  EXPECT_TRUE(sound.find("usb")->muted);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "Not a directory (os error 20)");
  core.handle({MicCommand::SetMuted, false});
  EXPECT_FALSE(sound.find("usb")->muted);
}

TEST_F(MicCoreTest, TheMarkerIsOnDiskBeforeAnyMicrophoneIsMuted) {
  bool markerSeen = false;
  sound.beforeSet = [&] { markerSeen = std::filesystem::exists(marker); };
  core.mute();
  EXPECT_TRUE(markerSeen);
}

TEST_F(MicCoreTest, OnlyTheDefaultWhenNotAllAndAChangedDefaultIsStillRestored) {
  core.handle({MicCommand::SetAllDevices, false});  // clear: only the flag changes
  EXPECT_TRUE(sound.setCalls.empty());
  core.handle({MicCommand::SetMuted, true});
  EXPECT_EQ(mutes(), (std::vector<bool>{true, true, false}));
  sound.defaultId = "virt";          // the user picked another microphone while muted
  sound.find("virt")->muted = true;  // and muted it elsewhere
  core.handle({MicCommand::SetMuted, false});
  // The new default is unmuted (never saved); the old one goes back by id.
  EXPECT_EQ(mutes(), (std::vector<bool>{false, true, false}));
}

TEST_F(MicCoreTest, ChangingTheScopeWhileMutedRestoresThenMutesAgain) {
  core.handle({MicCommand::SetAllDevices, false});
  core.handle({MicCommand::SetMuted, true});
  EXPECT_EQ(mutes(), (std::vector<bool>{true, true, false}));
  core.handle({MicCommand::SetAllDevices, true});
  EXPECT_EQ(mutes(), (std::vector<bool>{true, true, true}));
  core.handle({MicCommand::SetMuted, false});
  EXPECT_EQ(mutes(), (std::vector<bool>{false, true, false}));
}

TEST_F(MicCoreTest, ToggleRestoresWhenTheDefaultWasMutedElsewhereWithoutAGuard) {
  sound.find("usb")->muted = true;
  core.handle({MicCommand::Toggle});
  EXPECT_EQ(guards, 0);
  EXPECT_EQ(mutes(), (std::vector<bool>{false, false, false}));  // restore unmutes unsaved targets
  core.handle({MicCommand::Toggle});
  EXPECT_EQ(guards, 1);
  EXPECT_EQ(mutes(), (std::vector<bool>{true, true, true}));
}

TEST_F(MicCoreTest, ToggleWithoutADefaultUnmutesWhatWeHold) {
  core.handle({MicCommand::Toggle});
  sound.defaultId = "";  // the server is between two defaults
  core.handle({MicCommand::Toggle});
  EXPECT_TRUE(core.saved().empty());
  EXPECT_EQ(mutes(), (std::vector<bool>{false, true, false}));
}

TEST_F(MicCoreTest, StatusIsEmittedOnChangeOnlyAndLeaksShowUntilRestore) {
  sound.apps = {"zoom", "firefox", "zoom"};
  core.scanApps();
  EXPECT_TRUE(core.pushStatus());
  EXPECT_FALSE(core.pushStatus());
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(
      emitted[0].dump(),
      R"({"hasMic":true,"muted":false,"mutedByUs":false,"inUse":true,"apps":["firefox","zoom"],)"
      R"("device":"USB Mic","allDevices":true,"hotkey":"Win+Shift+A","hotkeyOk":true,)"
      R"("hotkeyVia":"x11","talking":false,"talkHotkey":"Pause","talkHotkeyOk":true,)"
      R"("talkHotkeyVia":"x11","restoredAfterCrash":false,"leaky":[]})");
  sound.find("virt")->leaks = true;
  core.handle({MicCommand::SetMuted, true});
  ASSERT_TRUE(core.leakCheckPending());
  core.leakCheck();
  core.pushStatus();
  EXPECT_EQ(emitted.back()["leaky"], Json::array({"Virtual Mic"}));
  EXPECT_EQ(emitted.back()["muted"], true);
  core.handle({MicCommand::SetMuted, false});
  core.pushStatus();
  EXPECT_EQ(emitted.back()["leaky"], Json::array());
}

TEST_F(MicCoreTest, ASoundServerThatGoesAwayWhileMutedLosesNoBookkeeping) {
  core.handle({MicCommand::SetMuted, true});
  sound.up = false;
  core.handle({MicCommand::Toggle});  // nothing can be put back now
  EXPECT_EQ(core.saved().size(), 3u);
  EXPECT_TRUE(std::filesystem::exists(marker));
  sound.up = true;  // back, with the mutes it kept
  core.handle({MicCommand::Toggle});
  EXPECT_TRUE(core.saved().empty());
  EXPECT_EQ(mutes(), (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(MicCoreTest, NoSoundServerAnswersWithoutMicrophonesAndHarmsNothing) {
  sound.up = false;
  core.handle({MicCommand::Toggle});
  core.handle({MicCommand::SetMuted, false});
  core.scanApps();
  Json s = core.status();
  EXPECT_EQ(s["hasMic"], false);
  EXPECT_EQ(s["device"], "");
  EXPECT_EQ(s["muted"], false);
}

TEST(MarkerTest, ParsingRules) {
  struct Case {
    const char* text;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"pid":7,"devices":[{"id":"a","wasMuted":true}]})", true},
           {R"({"devices":[],"pid":7,"extra":1})", true},
           {R"({"pid":7,"devices":[{"id":"a","wasMuted":false,"x":[]}]})", true},
           {R"({"pid":7})", false},
           {R"({"pid":-1,"devices":[]})", false},
           {R"({"pid":4294967296,"devices":[]})", false},
           {R"({"pid":"7","devices":[]})", false},
           {R"({"pid":7,"pid":8,"devices":[]})", false},
           {R"({"pid":7,"devices":[{"id":"a","id":"b","wasMuted":true}]})", false},
           {R"({"pid":7,"devices":[{"id":"a"}]})", false},
           {R"({"pid":7,"devices":[{"id":1,"wasMuted":true}]})", false},
           {R"({"pid":7,"devices":{}})", false},
           {"not json", false},
           {"", false},
       }) {
    EXPECT_EQ(parseMarker(c.text).has_value(), c.ok) << c.text;
  }
  Marker m{99, {{"alsa_input.usb", true}, {"x", false}}};
  EXPECT_EQ(
      markerText(m),
      R"({"pid":99,"devices":[{"id":"alsa_input.usb","wasMuted":true},{"id":"x","wasMuted":false}]})");
  EXPECT_EQ(parseMarker(markerText(m)), m);
}

TEST(MarkerTest, RestoreKeepsTheMarkerWhenNothingCanBePutBack) {
  TempDir tmp;
  auto marker = tmp.path() / "mic-guard.json";
  FakeSound sound;
  sound.mics = {{"a", "A", true}, {"b", "B", true}};
  EXPECT_FALSE(restoreFromMarker(marker, sound));  // no marker
  spit(marker, "{broken");
  EXPECT_FALSE(restoreFromMarker(marker, sound));
  EXPECT_TRUE(std::filesystem::exists(marker));  // an unreadable marker is left alone
  spit(
      marker,
      R"({"pid":1,"devices":[{"id":"a","wasMuted":false},{"id":"gone","wasMuted":false},{"id":"b","wasMuted":true}]})");
  sound.up = false;
  EXPECT_FALSE(restoreFromMarker(marker, sound));
  EXPECT_TRUE(std::filesystem::exists(marker));  // no server: kept for the next try
  sound.up = true;
  EXPECT_TRUE(restoreFromMarker(marker, sound));
  EXPECT_FALSE(sound.find("a")->muted);
  EXPECT_TRUE(sound.find("b")->muted);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace vorlin::mic
