// The media worker's cost and the shelf's: CPU while mpv plays and while nothing does, beside a
// process that only sleeps; the "media" events and artwork reads over that time; and
// "describe_files" for 200 files, beside reading their metadata alone. Run inside
// scripts/test-env.sh (session bus).
//   media_bench SECONDS
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/worker_pool.h"
#include "bench_util.h"
#include "media/linux/mpris_worker.h"
#include "shelf/describe.h"
#include "shelf/linux/desktop_pictures.h"

using vorlin::bench::Clock;
using vorlin::bench::ms;
using vorlin::bench::spawn;
using namespace vorlin;

static double cpuMs(int who) {
  rusage u;
  getrusage(who, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  gtk_init_check(nullptr, nullptr);
  char dir[] = "/tmp/vorlin-mediabench-XXXXXX";
  mkdtemp(dir);
  const std::string d = dir;
  std::system(("cd " + d +
               " && sox -n -r 8000 -c 1 --comment 'TITLE=Bench Tone' --add-comment "
               "'ARTIST=Bench' tone.ogg synth 120 sine 440 vol 0.1 && sox tone.ogg -n spectrogram "
               "-x 600 -y 513 -o cover.png")
                  .c_str());

  std::atomic<int> events{0};
  auto worker =
      std::make_unique<media::MprisWorker>("", media::MprisHooks{[&](const Json&) { ++events; }});

  // Nothing playing: the worker waits on the bus.
  double c0 = cpuMs(RUSAGE_SELF);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double idleCpu = cpuMs(RUSAGE_SELF) - c0;
  const int idleEvents = events.exchange(0);

  // The peer: a process that only sleeps for the same time.
  const double before = cpuMs(RUSAGE_CHILDREN);
  pid_t sleeper = spawn({"sleep", std::to_string(seconds)});
  int st;
  waitpid(sleeper, &st, 0);
  const double sleepCpu = cpuMs(RUSAGE_CHILDREN) - before;

  // mpv plays: after its first records, the worker reads the position and sends nothing new.
  int watch = inotify_init1(IN_NONBLOCK);
  inotify_add_watch(watch, (d + "/cover.png").c_str(), IN_OPEN);
  pid_t mpv = spawn({"mpv", "--no-config", "--script=/usr/lib/mpv-mpris/mpris.so", "--no-video",
                     "--ao=null", "--no-terminal", d + "/tone.ogg"});
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const int startEvents = events.exchange(0);
  c0 = cpuMs(RUSAGE_SELF);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double playCpu = cpuMs(RUSAGE_SELF) - c0;
  const int playEvents = events.exchange(0);
  int opens = 0;
  char buf[4096];
  for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;) {
    for (char* p = buf; p < buf + n;
         p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
      ++opens;
  }
  kill(mpv, SIGTERM);
  waitpid(mpv, &st, 0);
  worker.reset();

  std::printf("media worker, %d s            CPU ms   events\n", seconds);
  std::printf("  nothing playing          %8.1f %8d\n", idleCpu, idleEvents);
  std::printf("  mpv playing              %8.1f %8d   (%d when it started)\n", playCpu, playEvents,
              startEvents);
  std::printf("  peer: a sleeping process %8.1f\n", sleepCpu);
  std::printf("  cover art opened %d time(s) for one track\n\n", opens);

  // describe_files: 200 files of a dozen kinds.
  const char* kinds[] = {"txt",  "pdf",  "png", "ogg", "zip", "odt",
                         "html", "json", "sh",  "c",   "mp4", ""};
  std::vector<std::string> paths;
  for (int i = 0; i < 200; ++i) {
    std::string p = d + "/file" + std::to_string(i) + "." + kinds[i % 12];
    std::ofstream(p) << "content " << i;
    paths.push_back(p);
  }
  auto timeIt = [&](shelf::Pictures& pictures) {
    std::vector<double> runs;
    for (int r = 0; r < 7; ++r) {
      auto t0 = Clock::now();
      (void)shelf::describeFiles(paths, pictures);
      runs.push_back(ms(t0, Clock::now()));
    }
    std::sort(runs.begin(), runs.end());
    return runs;
  };
  struct NoPictures : shelf::Pictures {
    std::optional<std::string> pictureOf(const std::string&) override { return std::nullopt; }
  } none;
  auto floor = timeIt(none);
  // One icon theme for the run, as the command keeps it: the first call loads the icons.
  shelf::DesktopPictures kept("Adwaita");
  auto t0 = Clock::now();
  (void)shelf::describeFiles(paths, kept);
  double first = ms(t0, Clock::now());
  auto full = timeIt(kept);
  std::printf("describe_files, 200 files     median ms   first call\n");
  std::printf("  with pictures            %8.2f %12.1f\n", full[3], first);
  std::printf("  floor: metadata only     %8.2f %12.2f\n\n", floor[3], floor.back());

  // describe_files on the command pool (four threads, as the island has) while a player changes
  // its track every 5 ms, each with new artwork at a server that takes connections and never
  // answers: artwork must not hold up the pool's commands.
  auto onPool = [&](WorkerPool& pool, int n) {
    std::vector<double> runs;
    for (int r = 0; r < n; ++r) {
      std::promise<void> done;
      auto t0 = Clock::now();
      pool.post([&] {
        (void)shelf::describeFiles(paths, kept);  // the run's icon theme, as the command keeps it
        done.set_value();
      });
      done.get_future().wait();
      runs.push_back(ms(t0, Clock::now()));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::sort(runs.begin(), runs.end());
    return runs;
  };
  int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(server, 4096);
  getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
  {
    WorkerPool pool(4);
    auto quiet = onPool(pool, 20);
    std::atomic<int> records{0};
    auto watcher = std::make_unique<media::MprisWorker>(
        "", media::MprisHooks{[&](const Json&) { ++records; }});
    pid_t churn =
        spawn({SOURCE_DIR "/bench/churning_player.py", std::to_string(ntohs(addr.sin_port)), "5"});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    auto busy = onPool(pool, 20);
    kill(churn, SIGTERM);
    waitpid(churn, &st, 0);
    watcher.reset();
    std::printf("describe_files on the command pool    median ms   slowest of 20\n");
    std::printf(
        "  a player changing its track and artwork every 5 ms  %8.1f %10.1f  (%d records)\n",
        busy[10], busy.back(), records.load());
    std::printf("  floor: no player                                    %8.1f %10.1f\n", quiet[10],
                quiet.back());
  }
  close(server);
  std::system(("rm -rf " + d).c_str());
}
