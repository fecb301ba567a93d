#include "base/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/folders.h"
#include "base/identity.h"

namespace vorlin {
namespace {

std::string instanceFileBase() {
  // $XDG_RUNTIME_DIR is private to the user's login session, like the session-local namespace
  // of the desktop this replaces; the shared temporary folder needs the uid in the name.
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/') {
    return std::string(run) + "/" + kShortName + ".SingleInstance";
  }
  return (tempFolder() / (std::string(kShortName) + ".SingleInstance." + std::to_string(getuid())))
      .string();
}

}  // namespace

InstanceLock acquireSingleInstanceLock() {
  // O_NOFOLLOW: in a shared temporary folder someone else could plant a symlink under our name.
  // O_CLOEXEC: the mic guard outlives us and must not inherit the lock.
  int fd = ::open((instanceFileBase() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                  0600);
  if (fd < 0) return InstanceLock::Unavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock::Acquired;  // fd stays open for life
  int err = errno;
  ::close(fd);
  return err == EWOULDBLOCK ? InstanceLock::HeldElsewhere : InstanceLock::Unavailable;
}

std::string instanceSocketPath() { return instanceFileBase() + ".sock"; }

bool askRunningInstance(const char* action) {
  const std::string path = instanceSocketPath();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  timeval limit{1, 0};  // a stuck peer must not keep this start from ending
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  bool asked = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string line = std::string(action) + "\n";
    asked = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  }
  ::close(fd);
  return asked;
}

}  // namespace vorlin
