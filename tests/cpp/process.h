/*
 * Starts a child program with its three standard streams on pipes, and collects its output and
 * exit code. The constructor spawns the child, then readLine() may take lines while it runs, and
 * finish() feeds the input, drains both outputs and reaps the child. Call finish() once at most,
 * since it closes the pipe ends the object holds; its result lacks lines readLine() already took.
 */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace vorlin::testing {

struct ProcessResult {
  int exitCode = -1;  // -1: killed by a signal
  std::string out;
  std::string err;
};

// A child process with its own environment (the test's, with `env` laid over it).
class Process {
 public:
  Process(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      auto eq = kv.find('=');
      all[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // An empty value keeps the variable but blanks it: DISPLAY mapped to "" reaches the child as
    // "DISPLAY=".
    for (const auto& [k, v] : env) all[k] = v;
    std::vector<std::string> envText;
    for (const auto& [k, v] : all) envText.push_back(k + "=" + v);

    int in[2], out[2], err[2];
    // Close-on-exec keeps the parent's pipe ends out of the child, which would otherwise hold its
    // own input open and never see it end. The dup2 copies on 0, 1 and 2 lack the flag and
    // survive.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
      throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    // These pointers borrow from args and envText, so both must stay unchanged until the spawn.
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    ::signal(SIGPIPE, SIG_IGN);  // a child that stops reading early must not kill the test
    // No PATH search happens here, so args must begin with the program's path.
    posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
  }

  pid_t pid() const { return pid_; }

  // One line of standard output, without its line break (blocks until it comes).
  std::string readLine() {
    // Reading single bytes leaves everything after the line break in the pipe for later reads.
    std::string line;
    char ch;
    while (::read(stdout_, &ch, 1) == 1 && ch != '\n') line += ch;
    return line;
  }

  // Writes `input`, closes standard input, reads both outputs to their end and waits.
  ProcessResult finish(const std::string& input = "") {
    // Writing on a separate thread avoids a deadlock when the child fills an output pipe before it
    // has read all its input.
    std::thread writer([&] {
      size_t off = 0;
      while (off < input.size()) {
        ssize_t n = ::write(stdin_, input.data() + off, input.size() - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      ::close(stdin_);
    });
    ProcessResult r;
    pollfd fds[2] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    while (open > 0 && ::poll(fds, 2, -1) > 0) {
      for (int i = 0; i < 2; ++i) {
        // A hang-up also sets revents, and the read then returns 0; poll skips entries whose
        // descriptor is -1.
        if (fds[i].fd < 0 || !fds[i].revents) continue;
        char buf[4096];
        ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n <= 0) {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        } else {
          sinks[i]->append(buf, static_cast<size_t>(n));
        }
      }
    }
    writer.join();
    int status = 0;
    ::waitpid(pid_, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1, stderr_ = -1;
};

inline ProcessResult run(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env,
                         const std::string& input = "") {
  return Process(args, env).finish(input);
}

}  // namespace vorlin::testing
