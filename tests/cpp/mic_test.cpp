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
  int refused = 0;
  HotkeyStatus muteKeys{"Win+Shift+A", true, "x11"};
  HotkeyStatus talkKeys{"Pause", true, "x11"};
  MicCore core{
      sound, marker, false, 4242,
      MicHooks{[this](const Json& s) { emitted.push_back(s); }, [this] { return muteKeys; },
               [this] { ++guards; }, nullptr, [this] { return talkKeys; }, [this] { ++refused; }}};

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

// A microphone plugged in while the leak check listens is muted before the check goes on: the
// check yields to it (however many targets are left) and runs again, over the new one too.
TEST_F(MicCoreTest, AMicrophoneThatAppearsDuringALeakCheckIsMutedFirst) {
  for (int i = 0; i < 10; ++i) sound.plug({"m" + std::to_string(i), "Mic " + std::to_string(i)});
  core.handle({MicCommand::SetMuted, true});
  core.followAppearances();
  sound.whileListening = [&](const std::string& id) {
    if (id == "builtin") sound.plug({"late", "Late Mic"});
  };
  core.leakCheck();
  EXPECT_EQ(sound.listenedTo, (std::vector<std::string>{"usb", "builtin"}));
  EXPECT_TRUE(core.leakCheckPending()) << "due again";
  core.followAppearances();
  EXPECT_TRUE(sound.find("late")->muted);
  sound.whileListening = nullptr;
  sound.listenedTo.clear();
  core.leakCheck();
  EXPECT_EQ(sound.listenedTo.size(), 14u);
  EXPECT_FALSE(core.leakCheckPending());
}

// Unplugged and plugged back between two looks (a USB hub resetting), a microphone keeps its
// name but comes back unmuted: it is another coming, muted again, and put back at the unmute as
// it was before the mute.
TEST_F(MicCoreTest, AMicrophoneBackUnderItsNameIsMutedAgainAndRestoredAsBeforeTheMute) {
  core.handle({MicCommand::SetMuted, true});
  core.followAppearances();
  sound.replug("usb");
  sound.replug("builtin");  // muted before the island muted it
  ASSERT_EQ(mutes(), (std::vector<bool>{false, false, true}));
  core.followAppearances();
  EXPECT_EQ(mutes(), (std::vector<bool>{true, true, true}));
  core.followAppearances();
  sound.find("usb")->muted = false;  // the user unmutes it by hand: not fought over
  core.followAppearances();
  EXPECT_FALSE(sound.find("usb")->muted);
  sound.replug("usb");
  core.followAppearances();
  EXPECT_TRUE(sound.find("usb")->muted);
  core.handle({MicCommand::SetMuted, false});
  EXPECT_EQ(mutes(), (std::vector<bool>{false, true, false}));
}

// While the sound server is away the status never says muted (it cannot be known); what the
// island holds muted is muted the moment it is back, a press meanwhile forgets nothing, and a
// mute asked meanwhile is carried out then.
TEST_F(MicCoreTest, ASoundServerThatRestartsIsMutedAgainAndNeverShownMutedWhileAway) {
  struct Case {
    const char* name;
    bool mutedBefore;
    std::vector<MicCommand> whileAway;
    std::vector<bool> after;
  };
  for (const Case& c : std::vector<Case>{
           {"held", true, {}, {true, true, true}},
           {"a press while away", true, {{MicCommand::Toggle}}, {true, true, true}},
           {"mute asked while away", false, {{MicCommand::SetMuted, true}}, {true, true, true}},
       }) {
    SCOPED_TRACE(c.name);
    FakeSound snd;
    snd.mics = sound.mics;
    snd.defaultId = "usb";
    std::vector<Json> out;
    MicCore mc(snd, marker, false, 1, MicHooks{[&](const Json& j) { out.push_back(j); }});
    mc.followAppearances();
    if (c.mutedBefore) mc.handle({MicCommand::SetMuted, true});
    mc.followAppearances();
    snd.up = false;
    mc.followAppearances();
    for (const MicCommand& cmd : c.whileAway) mc.handle(cmd);
    mc.followAppearances();
    mc.pushStatus();
    EXPECT_EQ(out.back()["serverLost"], true);
    EXPECT_EQ(out.back()["muted"], false);
    EXPECT_EQ(out.back()["leaky"], Json::array());
    snd.find("virt")->leaks = true;
    mc.leakCheck();
    EXPECT_TRUE(snd.listenedTo.empty()) << "nothing to listen to";
    // Back with every mute forgotten, or (as a server that keeps them does) with each kept.
    for (auto& m : snd.mics) m.muted = c.whileAway.empty() ? false : c.mutedBefore;
    snd.find("builtin")->muted = !c.whileAway.empty();
    snd.up = true;
    mc.followAppearances();
    mc.pushStatus();
    std::vector<bool> now;
    for (auto& m : snd.mics) now.push_back(m.muted);
    EXPECT_EQ(now, c.after);
    EXPECT_EQ(out.back()["serverLost"], false);
    EXPECT_EQ(out.back()["muted"], c.after[0]);
    EXPECT_EQ(out.back()["mutedByUs"], c.after[0]);
    mc.handle({MicCommand::SetMuted, false});
    now.clear();
    for (auto& m : snd.mics) now.push_back(m.muted);
    EXPECT_EQ(now, (std::vector<bool>{false, true, false})) << "each as before the first mute";
  }
}

// Push to talk whose keys change or stop working while held may never hear its release: the
// hold ends at once, muted again.
TEST_F(MicCoreTest, PushToTalkEndsWhenItsShortcutChangesOrStopsWorkingWhileHeld) {
  for (HotkeyStatus changed : {HotkeyStatus{"F8", true, "x11"}, HotkeyStatus{"Pause", false, ""},
                               HotkeyStatus{"", false, ""}}) {
    SCOPED_TRACE(changed.label);
    talkKeys = {"Pause", true, "x11"};
    core.handle({MicCommand::SetMuted, true});
    core.handle({MicCommand::TalkDown});
    core.handle({MicCommand::Refresh});  // another registration, the same keys: still held
    ASSERT_EQ(mutes(), (std::vector<bool>{false, true, false}));
    talkKeys = changed;
    core.handle({MicCommand::Refresh});
    EXPECT_EQ(mutes(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(core.status()["talking"], false);
    core.handle({MicCommand::SetMuted, false});
  }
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
      R"("hotkeyVia":"x11","hotkeyDesktop":"","talking":false,"talkHotkey":"Pause",)"
      R"("talkHotkeyOk":true,)"
      R"("talkHotkeyVia":"x11","restoredAfterCrash":false,"leaky":[],"serverLost":false})");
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
