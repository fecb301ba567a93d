#include "base/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/folders.h"
#include "base/identity.h"

namespace vorlin {
namespace {

std::string lockPath() {
  // $XDG_RUNTIME_DIR is private to the user's login session, like the session-local namespace
  // of the desktop this replaces; the shared temporary folder needs the uid in the name.
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/') {
    return std::string(run) + "/" + kShortName + ".SingleInstance.lock";
  }
  return (tempFolder() /
          (std::string(kShortName) + ".SingleInstance." + std::to_string(getuid()) + ".lock"))
      .string();
}

}  // namespace

InstanceLock acquireSingleInstanceLock() {
  // O_NOFOLLOW: in a shared temporary folder someone else could plant a symlink under our name.
  // O_CLOEXEC: the mic guard outlives us and must not inherit the lock.
  int fd = ::open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLock::Unavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock::Acquired;  // fd stays open for life
  int err = errno;
  ::close(fd);
  return err == EWOULDBLOCK ? InstanceLock::HeldElsewhere : InstanceLock::Unavailable;
}

}  // namespace vorlin
