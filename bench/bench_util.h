#pragma once
// What the benchmarks share: starting a helper process and reading a clock in milliseconds.

#include <spawn.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace vorlin::bench {

using Clock = std::chrono::steady_clock;

// Starts a program found on the PATH, with this process's environment; answers its pid.
inline pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  return pid;
}

inline double ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace vorlin::bench
