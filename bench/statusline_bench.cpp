// Times the status-line mode as a whole process, the way Claude Code runs it on every redraw,
// side by side with a C program that only reads its input and prints a line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Runs two programs in turn with the same JSON on standard input, and reports the median and 90th
// percentile of their wall times and their largest resident size. Each run is a fresh process,
// timed from just before the spawn until it has been reaped, so starting and exiting count too.
// One round of runs is thrown away first, then the samples are gathered in pairs and sorted only
// for the report. The children inherit this process's environment, so the data directory must be
// set before the first run.
extern char** environ;

namespace {

// About 2 KB, shaped like the JSON Claude Code hands to its status-line command.
std::string realisticInput() {
  std::string pad(900, 'x');
  return R"({"hook_event_name":"Status","session_id":"2f6c1a9e-5a7b-4c1d-9f3e-8a2b7c6d5e4f",)"
         R"("transcript_path":"/home/dev/.claude/projects/-home-dev-src-vorlin/2f6c1a9e.jsonl",)"
         R"("cwd":"/home/dev/src/vorlin","model":{"id":"claude-opus-4-1","display_name":"Opus"},)"
         R"("workspace":{"current_dir":"/home/dev/src/vorlin","project_dir":"/home/dev/src/vorlin"},)"
         R"("version":"2.0.14","output_style":{"name":"default"},)"
         R"("cost":{"total_cost_usd":1.2345,"total_duration_ms":456789,"total_api_duration_ms":123456,)"
         R"("total_lines_added":156,"total_lines_removed":23},)"
         R"("exceeds_200k_tokens":false,"context":")" +
         pad +
         R"(",)"
         R"("rate_limits":{"five_hour":{"used_percentage":62.4,"resets_at":)" +
         std::to_string(time(nullptr) + 6480) +
         R"(},"seven_day":{"used_percentage":41,"resets_at":)" +
         std::to_string(time(nullptr) + 400000) +
         R"(},"spend_limit":{"used_percentage":12.5,"used_usd":6.25,"limit_usd":50,"period":"month"}}})";
}

struct Sample {
  double ms;
  long maxRssKb;
};

// A null arg runs the program with no arguments. Output goes to /dev/null, so no terminal slows
// the run.
Sample runOnce(const char* exe, const char* arg, const std::string& input) {
  int in[2], out;
  // Close-on-exec keeps the child from inheriting the pipe's write end; holding it, the child
  // would never see the end of its input. The copies made onto 0 and 1 don't carry the flag and
  // stay open.
  pipe2(in, O_CLOEXEC);
  out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out, 1);
  char* argv[] = {const_cast<char*>(exe), const_cast<char*>(arg), nullptr};
  if (arg == nullptr) argv[1] = nullptr;
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, exe, &fa, nullptr, argv, environ) != 0) {
    perror(exe);
    exit(1);
  }
  close(in[0]);
  // The input fits the pipe buffer, so one write never blocks.
  if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) exit(1);
  // Closing the write end is what ends the input. It must happen before wait4, or a child that
  // reads to the end and this process would wait for each other.
  close(in[1]);
  int status;
  rusage ru{};
  // wait4 gives the usage of this one child, where getrusage would mix all the children so far.
  // Linux counts ru_maxrss in kilobytes.
  wait4(pid, &status, 0, &ru);
  auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&fa);
  close(out);
  return {std::chrono::duration<double, std::milli>(end - start).count(), ru.ru_maxrss};
}

// Takes a copy to sort, and needs at least one value. The index is rounded down: with 400 runs,
// 0.5 gives 199.5 and so item 199, and 0.9 gives 359.1 and so item 359.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * (v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s VORLIN FLOOR [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 3 ? atoi(argv[3]) : 400;
  // Keep the limits file away from the user's own.
  char tmpl[] = "/tmp/vorlin-bench-XXXXXX";
  // mkdtemp writes the real name into tmpl, which the cleanup below uses again.
  setenv("XDG_DATA_HOME", mkdtemp(tmpl), 1);

  const std::string input = realisticInput();
  std::vector<double> ours, floor;
  long oursRss = 0, floorRss = 0;
  for (int i = 0; i < 20; ++i) {  // warm the page cache
    runOnce(argv[1], "--claude-statusline", input);
    runOnce(argv[2], nullptr, input);
  }
  for (int i = 0; i < runs; ++i) {  // interleaved, so machine noise hits both alike
    Sample a = runOnce(argv[1], "--claude-statusline", input);
    Sample b = runOnce(argv[2], nullptr, input);
    ours.push_back(a.ms);
    floor.push_back(b.ms);
    oursRss = std::max(oursRss, a.maxRssKb);
    floorRss = std::max(floorRss, b.maxRssKb);
  }
  std::string rm = std::string("rm -rf ") + tmpl;
  if (system(rm.c_str()) != 0) return 1;

  printf("status-line mode, %zu-byte input, %d runs each\n", input.size(), runs);
  printf("%-28s %10s %10s %12s\n", "", "median ms", "p90 ms", "max RSS MB");
  printf("%-28s %10.3f %10.3f %12.2f\n", "vorlin --claude-statusline", percentile(ours, 0.5),
         percentile(ours, 0.9), oursRss / 1024.0);
  printf("%-28s %10.3f %10.3f %12.2f\n", "C floor (read, print)", percentile(floor, 0.5),
         percentile(floor, 0.9), floorRss / 1024.0);
  printf("ratio (median): %.2fx the floor (goal: at most 1.5x, RSS under 3 MB)\n",
         percentile(ours, 0.5) / percentile(floor, 0.5));
  return 0;
}
