/*
 * Puts the microphones back when the application ends without doing so itself. The application
 * calls launchGuard with its own process id; the new process waits for that id to end, then uses
 * the marker file to decide whether anything is left to restore.
 */
#include "mic/guard.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "base/files.h"
#include "base/log.h"
#include "mic/linux/pulse_sound.h"
#include "mic/marker.h"

extern char** environ;

namespace vorlin::mic {

void waitForExit(uint32_t pid) {
#ifdef SYS_pidfd_open
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (fd >= 0) {
    // A pidfd becomes readable when its process ends; poll is repeated when a signal interrupts
    // it.
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(fd);
    return;
  }
  if (errno == ESRCH) return;  // already gone
#endif
  // EPERM means that the process exists but may not be signalled, so it counts as running.
  while (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

int runGuard(uint32_t pid, const std::filesystem::path& marker) {
  waitForExit(pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  std::error_code ec;
  if (!std::filesystem::exists(marker, ec)) return 0;  // the app put them back itself
  auto m = readMarker(marker);
  // A marker with another process id belongs to a different run of the application, whose
  // microphones must stay as they are.
  if (!m || m->pid != pid) return 0;  // not ours to touch
  auto sound = connectPulse("Vorlin mic guard");
  if (restoreFromMarker(marker, *sound)) {
    auto note = marker.parent_path() / "mic-restored.json";
    if (auto written = writeFileAtomically(note, R"({"restored":true})", Durability::Durable);
        !written) {
      logWarning("the note for the next start was not written: " + written.error());
    }
  }
  return 0;
}

std::optional<pid_t> launchGuard(const std::filesystem::path& exe,
                                 const std::filesystem::path& marker) {
  std::string pid = std::to_string(::getpid());
  // These strings back the argv pointers and must live until posix_spawn returns.
  std::string exeText = exe.string(), markerText = marker.string();
  char* argv[] = {exeText.data(), const_cast<char*>("--mic-guard"), pid.data(), markerText.data(),
                  nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);  // survives the app's session ending
  pid_t child = 0;
  int rc = posix_spawn(&child, exeText.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::nullopt;
  return child;
}

}  // namespace vorlin::mic
