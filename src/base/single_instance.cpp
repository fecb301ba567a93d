#include "base/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/folders.h"
#include "base/handle.h"
#include "base/identity.h"

namespace vorlin {
namespace {

using Clock = std::chrono::steady_clock;

// $XDG_RUNTIME_DIR is private to the user's login session, like the session-local namespace of
// the desktop this replaces; without it a private folder of ours in the temporary one.
Result<std::string> instanceFileBase() {
  auto dir = runtimeFolder();
  if (!dir) return Error{dir.error()};
  return (*dir / (std::string(kShortName) + ".SingleInstance")).string();
}

enum class Attempt : std::uint8_t { Answered, Refused, Dropped, Silent };

// One knock: connect, say the word, wait for the answer until `deadline`.
Attempt knockOnce(const std::string& path, const char* action, Clock::time_point deadline) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return Attempt::Refused;
  timeval limit{1, 0};  // a stuck peer must not keep this start from ending
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    return Attempt::Refused;
  }
  const std::string line = std::string(action) + "\n";
  if (::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(line.size())) {
    return Attempt::Dropped;
  }
  std::string answer;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Attempt::Silent;
    pollfd p{fd.get(), POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Attempt::Silent;
    char buf[16];
    ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Attempt::Dropped;  // closed unanswered: too many knocks at once
    answer.append(buf, static_cast<size_t>(n));
    if (answer.find('\n') != std::string::npos) {
      return answer == kKnockAnswer ? Attempt::Answered : Attempt::Dropped;
    }
  }
}

}  // namespace

Result<InstanceLock> acquireSingleInstanceLock() {
  auto base = instanceFileBase();
  if (!base) return Error{base.error()};
  // O_NOFOLLOW: a link planted under our name is refused, not followed.
  // O_CLOEXEC: the mic guard outlives us and must not inherit the lock.
  int fd = ::open((*base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLock::Unavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock::Acquired;  // fd stays open for life
  int err = errno;
  ::close(fd);
  return err == EWOULDBLOCK ? InstanceLock::HeldElsewhere : InstanceLock::Unavailable;
}

Result<std::string> instanceSocketPath() {
  auto base = instanceFileBase();
  if (!base) return Error{base.error()};
  return *base + ".sock";
}

Knock askRunningInstance(const char* action) {
  auto path = instanceSocketPath();
  if (!path) return {Knock::Failed, path.error()};
  if (path->size() >= sizeof(sockaddr_un::sun_path)) {
    return {Knock::Failed, "the runtime folder's path is too long for a socket: " + *path};
  }
  // The island answers once it took the word. It closes a knock unanswered only when more
  // arrive at once than it holds, so one that was dropped knocks again while time is left.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  for (int attempt = 0; attempt < 5; ++attempt) {
    switch (knockOnce(*path, action, deadline)) {
      case Attempt::Answered:
        return {Knock::Answered, {}};
      case Attempt::Refused:
        if (attempt == 0) return {Knock::NotListening, "the island is not running"};
        break;
      case Attempt::Silent:
        return {Knock::Failed, "the island did not answer"};
      case Attempt::Dropped:
        break;
    }
    if (Clock::now() >= deadline) break;
  }
  return {Knock::Failed, "the island did not answer"};
}

}  // namespace vorlin
