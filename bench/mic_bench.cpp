// The mute shortcut's latency and the guard's: from an X key press to every fake microphone
// reported muted by the sound server, and from kill -9 of the island to every microphone back;
// and push to talk's (Pause, held): from the key going down to every microphone live, and from
// its release to every one muted again, beside the mute shortcut's.
// The press is sent twice over: by XTEST from this process (the clock starts as the request
// leaves), and by an xdotool process (the same request, plus starting xdotool). Run inside
// scripts/test-env.sh (display, sound server with fake mics).
//   mic_bench VORLIN [PRESSES]
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "mic/linux/pulse_sound.h"

using vorlin::bench::Clock;
using vorlin::bench::ms;
using vorlin::bench::spawn;

static double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

static double p99(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int presses = argc > 2 ? std::atoi(argv[2]) : 20;
  const int talks = 200;
  char home[] = "/tmp/vorlin-micbench-XXXXXX";
  mkdtemp(home);
  setenv("HOME", home, 1);
  setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
  // Push to talk on Pause, as Settings stores it.
  const std::string folder = std::string(home) + "/data/app.vorlin.desktop";
  if (std::system(("mkdir -p " + folder).c_str()) != 0) return 2;
  if (FILE* f = std::fopen((folder + "/settings.json").c_str(), "w")) {
    std::fputs(R"({"talkHotkey": {"mods": 0, "vk": 19, "label": "Pause"}})", f);
    std::fclose(f);
  }
  setenv("XDG_RUNTIME_DIR", home, 1);
  auto sound = vorlin::mic::connectPulse("mic bench");
  const std::vector<std::string> mics{"mic_usb", "mic_tone"};
  auto all = [&](bool muted) {
    for (auto& m : mics) {
      if (sound->muted(m) != muted) return false;
    }
    return true;
  };
  auto waitAll = [&](bool muted) {
    auto end = Clock::now() + std::chrono::seconds(5);
    while (!all(muted) && Clock::now() < end) {
    }
    return all(muted);
  };
  for (auto& m : mics) sound->setMuted(m, false);

  pid_t app = spawn({argv[1], "--no-tray"});
  std::this_thread::sleep_for(std::chrono::seconds(4));  // start, grab the shortcut

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  const KeyCode keys[] = {XKeysymToKeycode(display, XK_Super_L),
                          XKeysymToKeycode(display, XK_Shift_L), XKeysymToKeycode(display, XK_a)};
  auto xtestPress = [&] {
    for (KeyCode k : keys) XTestFakeKeyEvent(display, k, True, CurrentTime);
    for (int i = 2; i >= 0; --i) XTestFakeKeyEvent(display, keys[i], False, CurrentTime);
    auto t0 = Clock::now();
    XFlush(display);
    return t0;
  };

  std::vector<double> press, unpress, xdoPress, xdoUnpress, xdotoolAlone;
  const int xtestPresses = std::max(presses, 200);
  for (int i = 0; i < xtestPresses; ++i) {
    bool toMuted = i % 2 == 0;
    auto t0 = xtestPress();
    bool ok = waitAll(toMuted);
    if (ok) (toMuted ? press : unpress).push_back(ms(t0, Clock::now()));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  for (int i = 0; i < presses; ++i) {
    bool toMuted = i % 2 == 0;
    auto t0 = Clock::now();
    pid_t x = spawn({"xdotool", "key", "super+shift+a"});
    bool ok = waitAll(toMuted);
    auto t1 = Clock::now();
    waitpid(x, nullptr, 0);
    if (ok) (toMuted ? xdoPress : xdoUnpress).push_back(ms(t0, t1));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  for (int i = 0; i < 10; ++i) {  // what starting xdotool costs by itself
    auto t0 = Clock::now();
    pid_t x = spawn({"xdotool", "key", "ctrl"});
    waitpid(x, nullptr, 0);
    xdotoolAlone.push_back(ms(t0, Clock::now()));
  }

  // Push to talk, while muted: held, then let go.
  const KeyCode pause = XKeysymToKeycode(display, XK_Pause);
  auto xtestKey = [&](bool down) {
    XTestFakeKeyEvent(display, pause, down ? True : False, CurrentTime);
    auto t0 = Clock::now();
    XFlush(display);
    return t0;
  };
  xtestPress();
  std::vector<double> live, back;
  if (waitAll(true)) {
    for (int i = 0; i < talks; ++i) {
      auto t0 = xtestKey(true);
      if (waitAll(false)) live.push_back(ms(t0, Clock::now()));
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      auto t1 = xtestKey(false);
      if (waitAll(true)) back.push_back(ms(t1, Clock::now()));
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
  }
  xtestPress();
  waitAll(false);

  // Kill while muted: the guard puts them back.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pid_t x = spawn({"xdotool", "key", "super+shift+a"});
  waitpid(x, nullptr, 0);
  bool mutedBeforeKill = waitAll(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto k0 = Clock::now();
  kill(app, SIGKILL);
  waitpid(app, nullptr, 0);
  bool restored = waitAll(false);
  double killToRestored = ms(k0, Clock::now());

  std::printf("mute shortcut and mic guard (%zu presses each way)\n", press.size());
  std::printf(
      "press (XTEST) to every microphone muted: median %.1f ms, max %.1f ms (goal: under 30 ms "
      "median)\n",
      median(press), press.empty() ? 0 : *std::max_element(press.begin(), press.end()));
  std::printf("press (XTEST) to every microphone back (right after muting): median %.1f ms\n",
              median(unpress));
  std::printf("push to talk (%zu holds, XTEST)                 median     p99\n", live.size());
  std::printf("  key down to every microphone live        %7.1f ms %7.1f ms\n", median(live),
              p99(live));
  std::printf("  key up to every microphone muted again   %7.1f ms %7.1f ms\n", median(back),
              p99(back));
  std::printf("  the mute shortcut (peer): to muted       %7.1f ms %7.1f ms\n", median(press),
              p99(press));
  std::printf("  the mute shortcut (peer): to back        %7.1f ms %7.1f ms\n", median(unpress),
              p99(unpress));
  std::printf(
      "press (xdotool process) to muted: median %.1f ms, to back: median %.1f ms; starting xdotool "
      "alone: median %.1f ms\n",
      median(xdoPress), median(xdoUnpress), median(xdotoolAlone));
  if (mutedBeforeKill && restored) {
    std::printf(
        "kill -9 to every microphone restored: %.0f ms (goal under 600 ms; 400 ms of it is the "
        "guard's grace)\n",
        killToRestored);
  } else {
    std::printf("kill -9 to restored: not measured (muted %d, restored %d)\n", mutedBeforeKill,
                restored);
  }
  std::string rm = std::string("rm -rf ") + home;
  return std::system(rm.c_str()) == 0 ? 0 : 1;
}
