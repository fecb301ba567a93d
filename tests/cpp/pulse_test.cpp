// The microphone service against the real PulseAudio server that scripts/test-env.sh starts with
// fake microphones: mic_usb (default), mic_builtin (muted before we start), mic_tone (a tone).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "mic/guard.h"
#include "mic/linux/pulse_sound.h"
#include "mic/marker.h"
#include "mic/mic_worker.h"
#include "process.h"
#include "temp_dir.h"

namespace vorlin::mic {
namespace {

using vorlin::testing::Process;
using vorlin::testing::run;
using vorlin::testing::spit;
using vorlin::testing::TempDir;

std::string pactl(const std::vector<std::string>& args) {
  std::vector<std::string> all{"/usr/bin/pactl"};
  all.insert(all.end(), args.begin(), args.end());
  return run(all, {}).out;
}
bool mutedNow(const std::string& source) {
  return pactl({"get-source-mute", source}) == "Mute: yes\n";
}

class PulseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/test-env.sh";
    pactl({"set-default-source", "mic_usb"});
    for (const char* s : {"mic_usb", "mic_tone"}) pactl({"set-source-mute", s, "0"});
    pactl({"set-source-mute", "mic_builtin", "1"});
    // WirePlumber 0.5 (PipeWire 1.4) makes a chosen default the default a moment later.
    for (int i = 0; i < 250 && pactl({"get-default-source"}) != "mic_usb\n"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sound = connectPulse("Vorlin test");
  }
  void TearDown() override { SetUp(); }

  std::unique_ptr<SoundSystem> sound;
  TempDir tmp;
  std::filesystem::path marker = tmp.path() / "mic-guard.json";
};

// The socket watched while the server is away, from the address as PULSE_SERVER writes it.
TEST(PulseSocket, TheFirstLocalAddressOrTheRuntimeFolders) {
  for (auto [server, runtime, want] :
       std::vector<std::tuple<const char*, const char*, std::string>>{
           {nullptr, "/run/user/1000", "/run/user/1000/pulse/native"},
           {"", "/run/user/1000", "/run/user/1000/pulse/native"},
           {nullptr, nullptr, ""},
           {"unix:/tmp/p/native", nullptr, "/tmp/p/native"},
           {"/tmp/p/native", nullptr, "/tmp/p/native"},
           {"tcp:host:4713 unix:/tmp/p/native", nullptr, "/tmp/p/native"},
           {"{0123abcd}unix:/tmp/p/native", nullptr, "/tmp/p/native"},
           {"{broken unix:/tmp/q", nullptr, "/tmp/q"},
           {"tcp:host:4713", "/run/user/1000", ""},
           {"   ", nullptr, ""},
       }) {
    EXPECT_EQ(pulseSocketPath(server, runtime), want) << (server ? server : "(none)");
  }
}

TEST_F(PulseTest, SeesTheMicrophonesButNotTheSpeakersMonitor) {
  ASSERT_TRUE(sound->reachable());
  std::vector<std::string> ids;
  for (const Source& s : sound->sources()) ids.push_back(s.id + "=" + s.name);
  EXPECT_EQ(ids, (std::vector<std::string>{"mic_usb=UsbMic", "mic_builtin=BuiltinMic",
                                           "mic_tone=ToneMic"}));
  EXPECT_EQ(sound->defaultSource(), "mic_usb");
  EXPECT_EQ(sound->muted("mic_builtin"), true);
  EXPECT_EQ(sound->muted("nope"), std::nullopt);
}

TEST_F(PulseTest, MuteEverythingThenPutEachBackAsItWas) {
  int guards = 0;
  MicCore core(*sound, marker, false, 1, MicHooks{nullptr, nullptr, [&] { ++guards; }, nullptr});
  core.handle({MicCommand::Toggle});
  EXPECT_TRUE(mutedNow("mic_usb"));
  EXPECT_TRUE(mutedNow("mic_tone"));
  EXPECT_TRUE(std::filesystem::exists(marker));
  core.handle({MicCommand::SetMuted, true});  // twice: the saved states stay the first ones
  pactl({"set-default-source", "mic_tone"});  // the user switches microphones meanwhile
  core.handle({MicCommand::Toggle});
  EXPECT_FALSE(mutedNow("mic_usb"));
  EXPECT_FALSE(mutedNow("mic_tone"));
  EXPECT_TRUE(mutedNow("mic_builtin"));  // it was muted before we came
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(guards, 2);  // asked before each mute; the app launches one guard per run
}

// Push to talk on the real server (PulseAudio here, PipeWire in the suite's second run): held,
// what the island muted is live and what was muted before stays so; let go, all muted again.
TEST_F(PulseTest, PushToTalkOpensWhatTheIslandMutedAndMutesItAgain) {
  MicCore core(*sound, marker, false, 1, MicHooks{});
  core.handle({MicCommand::SetMuted, true});
  ASSERT_TRUE(mutedNow("mic_usb") && mutedNow("mic_tone"));
  for (int hold = 0; hold < 3; ++hold) {
    core.handle({MicCommand::TalkDown});
    EXPECT_FALSE(mutedNow("mic_usb"));
    EXPECT_FALSE(mutedNow("mic_tone"));
    EXPECT_TRUE(mutedNow("mic_builtin"));
    EXPECT_EQ(core.status()["talking"], true);
    core.handle({MicCommand::TalkUp});
    EXPECT_TRUE(mutedNow("mic_usb") && mutedNow("mic_tone") && mutedNow("mic_builtin"));
  }
  EXPECT_TRUE(core.leakCheckPending());
  core.handle({MicCommand::SetMuted, false});
  EXPECT_FALSE(mutedNow("mic_usb") || mutedNow("mic_tone"));
  EXPECT_TRUE(mutedNow("mic_builtin"));
}

TEST_F(PulseTest, ListsRecordingAppsByNameAndHearsALeakingMicrophone) {
  Process rec({"/usr/bin/parec", "--device=mic_usb", "--latency-msec=20", "--raw"}, {});
  std::vector<std::string> apps;
  for (int i = 0; i < 50 && apps.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    apps = sound->recordingApps();
  }
  ::kill(rec.pid(), SIGTERM);
  rec.finish();
  EXPECT_EQ(apps, (std::vector<std::string>{"pacat"}));  // parec is pacat underneath
  // Gone once the server says so.
  for (int i = 0; i < 50 && !apps.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    apps = sound->recordingApps();
  }
  EXPECT_EQ(apps, std::vector<std::string>{});

  // Our own recording (the leak probe) is never listed.
  std::vector<std::string> seen;
  std::thread probe(
      [] { connectPulse("probe")->soundsWhileMuted("mic_usb", [] { return false; }); });
  for (int i = 0; i < 8; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (auto& a : sound->recordingApps()) seen.push_back(a);
  }
  probe.join();
  EXPECT_EQ(seen, std::vector<std::string>{});

  // The tone microphone sounds until it is muted; muted sources give exact zeros.
  EXPECT_TRUE(sound->soundsWhileMuted("mic_tone", [] { return false; }));
  sound->setMuted("mic_tone", true);
  EXPECT_FALSE(sound->soundsWhileMuted("mic_tone", [] { return false; }));
}

TEST_F(PulseTest, AFilteredMicrophonesOwnStreamIsNobodyListening) {
  // Noise filters and remaps put a source on top of a microphone, reading it through a stream of
  // the server's own: only the app recording from the filter counts.
  std::string module =
      pactl({"load-module", "module-remap-source", "source_name=mic_filtered", "master=mic_usb",
             "source_properties=device.description=FilteredMic"});
  Process rec({"/usr/bin/parec", "--device=mic_filtered", "--latency-msec=20", "--raw"}, {});
  std::vector<std::string> apps;
  for (int i = 0; i < 50 && apps.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    apps = sound->recordingApps();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  apps = sound->recordingApps();
  ::kill(rec.pid(), SIGTERM);
  rec.finish();
  pactl({"unload-module", module.substr(0, module.find('\n'))});
  EXPECT_EQ(apps, (std::vector<std::string>{"pacat"}));
}

TEST_F(PulseTest, ChangingTheScopeWhileMutedMutesTheNewScopeWithFreshStates) {
  MicCore core(*sound, marker, false, 1, MicHooks{});
  core.handle({MicCommand::SetMuted, true});
  ASSERT_TRUE(mutedNow("mic_usb") && mutedNow("mic_tone"));
  core.handle({MicCommand::SetAllDevices, false});  // the default microphone alone
  EXPECT_TRUE(mutedNow("mic_usb"));
  EXPECT_FALSE(mutedNow("mic_tone"));
  EXPECT_TRUE(mutedNow("mic_builtin"));
  core.handle({MicCommand::SetAllDevices, true});
  EXPECT_TRUE(mutedNow("mic_tone"));
  core.handle({MicCommand::Toggle});
  EXPECT_FALSE(mutedNow("mic_usb"));
  EXPECT_FALSE(mutedNow("mic_tone"));
  EXPECT_TRUE(mutedNow("mic_builtin"));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(PulseTest, AMicrophoneThatIgnoresTheMuteIsReportedUntilRestore) {
  // No stock module ignores a mute, so a client unmutes the tone microphone on every change.
  Process fighter(
      {"/bin/bash", "-c",
       "pactl subscribe | while read -r line; do pactl set-source-mute mic_tone 0; done"},
      {});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<Json> emitted;
  MicCore core(*sound, marker, false, 1,
               MicHooks{[&](const Json& s) { emitted.push_back(s); }, nullptr, nullptr, nullptr});
  core.handle({MicCommand::SetMuted, true});
  ASSERT_TRUE(core.leakCheckPending());
  core.leakCheck();
  core.pushStatus();
  ::kill(fighter.pid(), SIGTERM);
  run({"/usr/bin/pkill", "-f", "pactl subscribe"}, {});
  fighter.finish();
  ASSERT_FALSE(emitted.empty());
  EXPECT_EQ(emitted.back()["leaky"], Json::array({"ToneMic"}));
  core.handle({MicCommand::SetMuted, false});
  core.pushStatus();
  EXPECT_EQ(emitted.back()["leaky"], Json::array());
}

TEST_F(PulseTest, TheGuardPutsTheMicrophonesBackOnceTheAppHasEnded) {
  for (const char* s : {"mic_usb", "mic_tone"}) pactl({"set-source-mute", s, "1"});
  Process app({"/bin/sleep", "30"}, {});
  spit(marker, markerText({static_cast<uint32_t>(app.pid()),
                           {{"mic_usb", false},
                            {"mic_tone", false},
                            {"mic_builtin", true},
                            {"unplugged", false}}}));
  Process guard({VORLIN_EXE, "--mic-guard", std::to_string(app.pid()), marker.string()}, {});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(mutedNow("mic_usb"));  // nothing happens while the app lives
  ::kill(app.pid(), SIGKILL);
  app.finish();
  EXPECT_EQ(guard.finish().exitCode, 0);
  EXPECT_FALSE(mutedNow("mic_usb"));
  EXPECT_FALSE(mutedNow("mic_tone"));
  EXPECT_TRUE(mutedNow("mic_builtin"));
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / "mic-restored.json"));
}

TEST_F(PulseTest, TheGuardLeavesAnotherRunsMarkerAlone) {
  pactl({"set-source-mute", "mic_usb", "1"});
  Process app({"/bin/sleep", "30"}, {});
  spit(marker, markerText({static_cast<uint32_t>(app.pid()) + 1, {{"mic_usb", false}}}));
  Process guard({VORLIN_EXE, "--mic-guard", std::to_string(app.pid()), marker.string()}, {});
  ::kill(app.pid(), SIGKILL);
  app.finish();
  EXPECT_EQ(guard.finish().exitCode, 0);
  EXPECT_TRUE(mutedNow("mic_usb"));
  EXPECT_TRUE(std::filesystem::exists(marker));
}

// A sound server of the test's own, which it may kill and start again: two plain microphones.
class OwnServer {
 public:
  explicit OwnServer(const std::filesystem::path& dir) : dir_(dir) {
    if (const char* was = std::getenv("PULSE_SERVER")) was_ = was;
    spit(dir_ / "own.pa", "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                              (dir_ / "own.sock").string() +
                              "\n"
                              "load-module module-null-source source_name=own_a description=OwnA\n"
                              "load-module module-null-source source_name=own_b description=OwnB\n"
                              "set-default-source own_a\n");
    ::setenv("PULSE_SERVER", ("unix:" + (dir_ / "own.sock").string()).c_str(), 1);
  }
  ~OwnServer() {
    stop();
    ::setenv("PULSE_SERVER", was_.c_str(), 1);
  }

  void start() {
    server_ = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/pulseaudio", "-n", "-F", (dir_ / "own.pa").string(),
                                 "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                 "--log-target=file:" + (dir_ / "own.log").string()},
        // Off the session bus, where the harness's server already holds the sound server's name.
        std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", ""}, {"DISPLAY", ""}});
    for (int i = 0; i < 250 && pactl({"get-source-mute", "own_b"}).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The way a crash ends it: the server remembers nothing it was told.
  void stop() {
    if (!server_) return;
    ::kill(server_->pid(), SIGKILL);
    server_->finish();
    server_.reset();
  }

 private:
  std::filesystem::path dir_;
  std::string was_;
  std::unique_ptr<Process> server_;
};

// Waits up to five seconds for an emitted status to satisfy `want`.
class StatusLog {
 public:
  void add(const Json& s) {
    std::lock_guard lock(m_);
    all_.push_back(s);
    cv_.notify_all();
  }
  bool waitFor(const std::function<bool(const Json&)>& want,
               std::chrono::seconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, [&] { return !all_.empty() && want(all_.back()); });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Json> all_;
};

TEST(SoundServerRestart, TheMuteBookkeepingOutlivesTheServer) {
  TempDir dir;
  OwnServer server(dir.path());
  server.start();
  pactl({"set-source-mute", "own_b", "1"});  // the user's own mute, before ours
  StatusLog log;
  MicWorker worker([] { return connectPulse("Vorlin test"); }, dir.path() / "mic-guard.json", false,
                   MicHooks{[&](const Json& s) { log.add(s); }, nullptr, nullptr, nullptr});
  worker.start();
  ASSERT_TRUE(log.waitFor([](const Json& s) { return s["hasMic"] == true; }));
  EXPECT_TRUE(worker.send({MicCommand::Toggle}));
  ASSERT_TRUE(log.waitFor([](const Json& s) { return s["muted"] == true; }));

  // The server dies while we hold the microphones muted, and comes back having forgotten it.
  // Meanwhile the status says it is gone, and not that anything is muted.
  server.stop();
  ASSERT_TRUE(log.waitFor([](const Json& s) {
    return s["hasMic"] == false && s["mutedByUs"] == true && s["serverLost"] == true &&
           s["muted"] == false;
  }));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "mic-guard.json"));
  // A press while nobody can be asked answers, and forgets nothing.
  EXPECT_TRUE(worker.send({MicCommand::Toggle}));
  EXPECT_TRUE(worker.send({MicCommand::Refresh}));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(worker.status()["mutedByUs"], true);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "mic-guard.json"));
  // Back, having forgotten every mute: the island mutes them again at once, heard from the
  // socket's appearance (its retry would come two seconds later).
  auto back = std::chrono::steady_clock::now();
  server.start();
  ASSERT_TRUE(log.waitFor([](const Json& s) {
    return s["hasMic"] == true && s["muted"] == true && s["serverLost"] == false;
  }));
  EXPECT_TRUE(mutedNow("own_a"));
  EXPECT_TRUE(mutedNow("own_b"));
  std::cout << "muted again "
            << std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - back)
                   .count()
            << " ms after the server was started\n";

  // A desktop that puts its remembered mutes back changes nothing; the next press restores what
  // the user had.
  pactl({"set-source-mute", "own_a", "1"});
  pactl({"set-source-mute", "own_b", "1"});
  ASSERT_TRUE(log.waitFor([](const Json& s) { return s["muted"] == true; }));
  EXPECT_TRUE(worker.send({MicCommand::Toggle}));
  ASSERT_TRUE(log.waitFor([](const Json& s) { return s["mutedByUs"] == false; }));
  EXPECT_FALSE(mutedNow("own_a"));
  EXPECT_TRUE(mutedNow("own_b"));

  // A server that forgot the mutes once more: muted again as it comes back, with the first saved
  // states kept for the press that restores them.
  EXPECT_TRUE(worker.send({MicCommand::Toggle}));
  ASSERT_TRUE(log.waitFor([](const Json& s) { return s["muted"] == true; }));
  server.stop();
  ASSERT_TRUE(log.waitFor([](const Json& s) { return s["hasMic"] == false; }));
  server.start();
  ASSERT_TRUE(log.waitFor([](const Json& s) { return s["hasMic"] == true && s["muted"] == true; }));
  EXPECT_TRUE(worker.send({MicCommand::Toggle}));
  ASSERT_TRUE(log.waitFor([](const Json& s) { return s["mutedByUs"] == false; }));
  EXPECT_FALSE(mutedNow("own_a"));
  EXPECT_TRUE(mutedNow("own_b"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "mic-guard.json"));
}

// The worker as the island runs it, past its first reading, its safety re-read out of reach so
// that only the server's notifications can move it.
std::unique_ptr<MicWorker> followingWorker(
    StatusLog& log, const std::filesystem::path& marker,
    MicWorker::SoundFactory factory = [] { return connectPulse("Vorlin test"); }) {
  auto worker = std::make_unique<MicWorker>(
      std::move(factory), marker, false,
      MicHooks{[&log](const Json& s) { log.add(s); }, nullptr, nullptr, nullptr},
      std::chrono::minutes(10));
  worker->start();
  EXPECT_TRUE(log.waitFor([](const Json& s) { return s["hasMic"] == true; }));
  return worker;
}

// A microphone plugged in: a null source on PulseAudio, a virtual source on PipeWire's server
// (which has no module-null-source). Answers the module's index.
std::string plugMicrophone(const std::string& id, const std::string& description) {
  std::string module = pactl(
      {"load-module", "module-null-source", "source_name=" + id, "description=" + description});
  if (module.empty()) {
    // Running, as a real microphone's node is (an idle virtual one reads its mute as off).
    module = pactl(
        {"load-module", "module-null-sink", "sink_name=" + id, "media.class=Audio/Source/Virtual",
         "channel_map=mono",
         "sink_properties='device.description=" + description + " node.always-process=true'"});
  }
  while (!module.empty() && module.back() == '\n') module.pop_back();
  return module;
}

struct Plugged {
  std::vector<std::string> modules;
  ~Plugged() {
    for (const std::string& m : modules) pactl({"unload-module", m});
  }
};

bool eventually(const std::function<bool()>& check) {
  for (int i = 0; i < 1000; ++i) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// PipeWire's pulse server killed as a crash kills it and started again 300 ms later (as systemd
// starts it again), making its microphones anew: said lost meanwhile, every one muted as it is
// back, and each put back at the unmute as it was before the mute.
TEST(SoundServerRestart, PipeWiresPulseServerStartedAgainIsMutedAgain) {
  const char* pidFile = std::getenv("VORLIN_PIPEWIRE_PULSE_PID");
  if (pidFile == nullptr) GTEST_SKIP() << "PipeWire's run only (scripts/with-pipewire.sh)";
  auto serverPid = [&] { return std::atoi(vorlin::testing::slurp(pidFile).c_str()); };
  TempDir dir;
  StatusLog log;
  auto worker = followingWorker(log, dir.path() / "mic-guard.json");
  EXPECT_TRUE(worker->send({MicCommand::SetMuted, true}));
  auto allMuted = [] {
    return mutedNow("mic_usb") && mutedNow("mic_tone") && mutedNow("mic_builtin");
  };
  ASSERT_TRUE(eventually(allMuted));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int pid = serverPid();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(log.waitFor([](const Json& s) {
      return s["serverLost"] == true && s["muted"] == false && s["mutedByUs"] == true;
    }));
    ASSERT_TRUE(eventually([&] { return serverPid() != pid && !pactl({"info"}).empty(); }));
    auto back = std::chrono::steady_clock::now();
    EXPECT_TRUE(eventually(allMuted)) << "live after the restart";
    std::cout << "PipeWire's server answering to every microphone muted: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - back)
                     .count()
              << " ms\n";
    EXPECT_TRUE(
        log.waitFor([](const Json& s) { return s["serverLost"] == false && s["muted"] == true; }));
  }
  EXPECT_TRUE(worker->send({MicCommand::SetMuted, false}));
  EXPECT_TRUE(eventually([] { return !mutedNow("mic_usb") && !mutedNow("mic_tone"); }));
  EXPECT_TRUE(mutedNow("mic_builtin"));
}

// Microphones plugged in while the island holds the mute: right after the press (while the leak
// check listens), and interleaved with presses. Each is muted as it appears, the status keeps
// describing the default microphone, and the next press puts every one back. The safety re-read
// is out of reach here, so only the server's notifications can do it.
TEST_F(PulseTest, AMicrophonePluggedInWhileMutedIsMutedAtOnce) {
  StatusLog log;
  auto worker = followingWorker(log, marker);
  auto mutedUsb = [](const Json& s) {
    return s["muted"] == true && s["mutedByUs"] == true && s["hasMic"] == true &&
           s["device"] == "UsbMic";
  };
  Plugged plugged;
  auto& modules = plugged.modules;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_TRUE(worker->send({MicCommand::Toggle}));
    ASSERT_TRUE(log.waitFor(mutedUsb, std::chrono::seconds(30)));
    std::string id = "mic_late" + std::to_string(round);
    modules.push_back(plugMicrophone(id, "Late" + std::to_string(round)));
    ASSERT_FALSE(modules.back().empty());
    EXPECT_TRUE(eventually([&] { return mutedNow(id); }));
    EXPECT_TRUE(log.waitFor(mutedUsb, std::chrono::seconds(30)));
    // A press right after the appearance, and another one: back as it was, then muted again.
    EXPECT_TRUE(worker->send({MicCommand::Toggle}));
    ASSERT_TRUE(log.waitFor([](const Json& s) { return s["mutedByUs"] == false; },
                            std::chrono::seconds(30)));
    EXPECT_TRUE(eventually([&] { return !mutedNow(id); }));
    EXPECT_TRUE(mutedNow("mic_builtin"));
  }
}

// The real server, with each leak probe counted: which microphones were listened to, in order.
class CountedSound final : public SoundSystem {
 public:
  CountedSound(std::unique_ptr<SoundSystem> inner, std::atomic<int>& probes)
      : inner_(std::move(inner)), probes_(probes) {}
  bool reachable() override { return inner_->reachable(); }
  std::vector<Source> sources() override { return inner_->sources(); }
  std::optional<std::string> defaultSource() override { return inner_->defaultSource(); }
  std::optional<bool> muted(const std::string& id) override { return inner_->muted(id); }
  bool setMuted(const std::string& id, bool m) override { return inner_->setMuted(id, m); }
  std::vector<std::string> recordingApps() override { return inner_->recordingApps(); }
  bool soundsWhileMuted(const std::string& id, const std::function<bool()>& stop) override {
    ++probes_;
    return inner_->soundsWhileMuted(id, stop);
  }
  bool wait(std::chrono::milliseconds t, const std::function<bool()>& stop) override {
    return inner_->wait(t, stop);
  }
  void wake() override { inner_->wake(); }
  bool appearancePending() override { return inner_->appearancePending(); }
  void invalidate() override { inner_->invalidate(); }
  uint64_t connection() override { return inner_->connection(); }

 private:
  std::unique_ptr<SoundSystem> inner_;
  std::atomic<int>& probes_;
};

// Twelve targets take the leak check more than six seconds: a microphone plugged in 150 ms into
// it is muted before the check goes on to the next one, not after the last.
TEST_F(PulseTest, AMicrophonePluggedInDuringTheLeakCheckIsMutedBeforeItGoesOn) {
  Plugged plugged;
  for (int i = 0; i < 9; ++i)
    plugged.modules.push_back(plugMicrophone("mic_more" + std::to_string(i), "More"));
  std::atomic<int> probes{0};
  StatusLog log;
  auto worker = followingWorker(log, marker, [&] {
    return std::make_unique<CountedSound>(connectPulse("Vorlin test"), probes);
  });
  EXPECT_TRUE(worker->send({MicCommand::SetMuted, true}));
  ASSERT_TRUE(eventually([&] { return probes > 0; })) << "the leak check under way";
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  int before = probes;
  auto plugAt = std::chrono::steady_clock::now();
  plugged.modules.push_back(plugMicrophone("mic_late", "LateMic"));
  while (!mutedNow("mic_late") &&
         std::chrono::steady_clock::now() - plugAt < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int after = probes;
  auto took = std::chrono::steady_clock::now() - plugAt;
  ASSERT_TRUE(mutedNow("mic_late"));
  // The old way listened to every one of the twelve first. A busy machine may see the probe under
  // way end and the next begin before the load is answered, and the check begin again before the
  // mute is read back: a few, never most.
  EXPECT_LT(after - before, 4) << "targets listened to before the new one was muted";
  std::cout << "plugged in during the leak check: muted "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms after\n";
  EXPECT_TRUE(worker->send({MicCommand::SetMuted, false}));
  EXPECT_TRUE(eventually([&] { return !mutedNow("mic_late") && !mutedNow("mic_more0"); }));
  EXPECT_TRUE(mutedNow("mic_builtin"));
}

// Unplugged and plugged back 100 ms later under the same name (a USB hub resetting) while the
// leak check listens: it comes back unmuted, and is muted again; the unmute puts it back as it
// was before the mute.
TEST_F(PulseTest, AMicrophoneBackUnderItsNameIsMutedAgain) {
  Plugged plugged;
  plugged.modules.push_back(plugMicrophone("mic_hub", "HubMic"));
  StatusLog log;
  auto worker = followingWorker(log, marker);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_TRUE(worker->send({MicCommand::SetMuted, true}));
    ASSERT_TRUE(eventually([] { return mutedNow("mic_hub") && mutedNow("mic_usb"); }));
    pactl({"unload-module", plugged.modules.back()});
    plugged.modules.pop_back();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    plugged.modules.push_back(plugMicrophone("mic_hub", "HubMic"));
    ASSERT_FALSE(plugged.modules.back().empty());
    EXPECT_TRUE(eventually([] { return mutedNow("mic_hub"); })) << "live for good";
    EXPECT_TRUE(worker->send({MicCommand::SetMuted, false}));
    EXPECT_TRUE(eventually([] { return !mutedNow("mic_hub") && !mutedNow("mic_usb"); }));
    EXPECT_TRUE(mutedNow("mic_builtin"));
  }
}

}  // namespace
}  // namespace vorlin::mic
