// What the mute must follow while the island holds it, on the real sound server of
// scripts/test-env.sh, through the microphone worker with its PulseAudio client:
// - a microphone plugged in (a null source loaded) to it muted, with 3 and with 13 targets, each
//   plugged in 200 ms after the one before was muted (and unplugged), so that it lands in the
//   leak check that the one before started (550 ms a target);
// - a sound server of the bench's own killed as a crash kills it, started again 300 ms later with
//   the same configuration: from its socket accepting connections to every target muted.
// Each beside the goal of 100 ms.
//   mic_follow_bench [SAMPLES] [RESTARTS]
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "mic/linux/pulse_sound.h"
#include "mic/mic_worker.h"

using vorlin::bench::Clock;
using vorlin::bench::ms;
using vorlin::bench::spawn;
using namespace vorlin::mic;

namespace {

std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string plug(const std::string& server, const std::string& id) {
  return run("pactl -s " + server + " load-module module-null-source source_name=" + id +
             " description=" + id);
}

struct Figures {
  double median = 0, worst = 0;
  size_t n = 0;
};
Figures figures(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return {};
  return {v[v.size() / 2], v.back(), v.size()};
}

// Waits (spinning on a client of its own) until every source in `ids` is muted; answers when.
bool waitMuted(SoundSystem& sound, const std::vector<std::string>& ids,
               std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    sound.invalidate();
    bool all = true;
    for (const auto& id : ids) all = all && sound.muted(id) == true;
    if (all) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

Figures appearances(const std::filesystem::path& dir, int targets, int samples) {
  const char* server = std::getenv("PULSE_SERVER");
  std::vector<std::string> modules;
  for (int i = 3; i < targets; ++i) modules.push_back(plug(server, "mic_more" + std::to_string(i)));
  auto probe = connectPulse("mic follow bench");
  MicWorker worker([] { return connectPulse("Vorlin bench"); }, dir / "mic-guard.json", false,
                   MicHooks{}, std::chrono::minutes(10));
  worker.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  (void)worker.send({MicCommand::SetMuted, true});
  waitMuted(*probe, {"mic_usb", "mic_tone"});
  std::vector<double> took;
  for (int i = 0; i < samples; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string id = "mic_plugged" + std::to_string(i);
    std::string module = plug(server, id);
    auto t0 = Clock::now();  // the server has announced it by the time it answers the load
    if (module.empty()) std::fprintf(stderr, "could not plug %s in\n", id.c_str());
    if (waitMuted(*probe, {id})) {
      took.push_back(ms(t0, Clock::now()));
    } else {
      std::fprintf(stderr, "%s not muted: %s\n", id.c_str(),
                   run("pactl -s " + std::string(server) + " get-source-mute " + id).c_str());
    }
    // Unplugged again: the server takes some fifty sources at most.
    run("pactl -s " + std::string(server) + " unload-module " + module);
  }
  (void)worker.send({MicCommand::SetMuted, false});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (const auto& m : modules) run("pactl -s " + std::string(server) + " unload-module " + m);
  return figures(took);
}

bool accepts(const std::string& socketPath) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socketPath.c_str());
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

Figures restarts(const std::filesystem::path& dir, int count) {
  const std::string sock = (dir / "own.sock").string();
  const std::string address = "unix:" + sock;
  {
    std::ofstream pa(dir / "own.pa");
    pa << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << sock << "\n"
       << "load-module module-null-source source_name=own_a description=OwnA\n"
       << "load-module module-null-source source_name=own_b description=OwnB\n"
       << "load-module module-null-source source_name=own_c description=OwnC\n"
       << "set-default-source own_a\n";
  }
  auto start = [&] {
    return spawn({"env", "DBUS_SESSION_BUS_ADDRESS=", "DISPLAY=", "pulseaudio", "-n", "-F",
                  (dir / "own.pa").string(), "--daemonize=no", "--exit-idle-time=-1",
                  "--use-pid-file=no", "--log-target=file:" + (dir / "own.log").string()});
  };
  pid_t server = start();
  // Before any thread of the worker's reads it.
  const std::string harness = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
  ::setenv("PULSE_SERVER", address.c_str(), 1);
  auto probe = connectPulse("mic follow bench");
  const std::vector<std::string> ids{"own_a", "own_b", "own_c"};
  auto end = Clock::now() + std::chrono::seconds(10);
  while (!probe->reachable() && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  MicWorker worker([] { return connectPulse("Vorlin bench"); }, dir / "mic-guard-restart.json",
                   false, MicHooks{}, std::chrono::minutes(10));
  worker.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  (void)worker.send({MicCommand::SetMuted, true});
  waitMuted(*probe, ids);
  std::vector<double> took;
  for (int i = 0; i < count; ++i) {
    ::kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server = start();
    while (!accepts(sock)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    auto t0 = Clock::now();
    if (waitMuted(*probe, ids)) took.push_back(ms(t0, Clock::now()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  (void)worker.send({MicCommand::SetMuted, false});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  ::setenv("PULSE_SERVER", harness.c_str(), 1);
  return figures(took);
}

}  // namespace

int main(int argc, char** argv) {
  int samples = argc > 1 ? std::atoi(argv[1]) : 50;
  int count = argc > 2 ? std::atoi(argv[2]) : 20;
  char home[] = "/tmp/vorlin-followbench-XXXXXX";
  if (!mkdtemp(home)) return 2;
  std::filesystem::path dir(home);
  Figures three = appearances(dir, 3, samples);
  Figures thirteen = appearances(dir, 13, samples);
  Figures back = restarts(dir, count);
  std::printf("what the mute follows while held                     median     worst  (goal)\n");
  std::printf("  plugged in, 3 targets, in a leak check (%2zu)      %7.1f ms %7.1f ms  100 ms\n",
              three.n, three.median, three.worst);
  std::printf("  plugged in, 13 targets, in a leak check (%2zu)     %7.1f ms %7.1f ms  100 ms\n",
              thirteen.n, thirteen.median, thirteen.worst);
  std::printf("  server back (accepting) to all muted (%2zu)        %7.1f ms %7.1f ms  100 ms\n",
              back.n, back.median, back.worst);
  std::filesystem::remove_all(dir);
  return 0;
}
