/*
 * Reads and writes whole files through POSIX calls, reporting a failed call as error text or an
 * empty result. A write runs in a fixed order, each step only after the one before succeeded: fill
 * the temporary file, flush it if durable, close it, rename it. The target therefore changes in
 * the last of these steps alone.
 */
#include "app/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorlin {
namespace {

// Closes a descriptor on every path out of a function.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the error a deferred write may surface only here.
  int close() {
    int rc = ::close(fd_);
    // Cleared even when close() failed: Linux has freed the number by then, and a second close
    // from the destructor could hit a file opened since.
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    // write() may take only part of the text: if 4 of 10 bytes go out, the next round starts at
    // the fifth.
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string systemErrorText(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

std::optional<std::string> writeFileAtomically(const std::filesystem::path& target,
                                               const std::filesystem::path& tmp,
                                               std::string_view text, Durability durability) {
  {
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) return systemErrorText(errno);
    if (!writeAll(fd.get(), text)) return systemErrorText(errno);
    // The text is built from errno before the destructor of fd runs, so its close() cannot change
    // the error reported.
    if (durability == Durability::Durable && ::fsync(fd.get()) != 0) return systemErrorText(errno);
    if (fd.close() != 0) return systemErrorText(errno);
  }
  // Both paths have to be on one file system, or rename() fails.
  if (::rename(tmp.c_str(), target.c_str()) != 0) return systemErrorText(errno);
  if (durability == Durability::Durable) {
    // The rename itself lives in the folder; without this a power cut may undo it.
    Fd dir(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
  }
  return std::nullopt;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, size_t maxBytes) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    // A file of exactly maxBytes passes; a longer one is given up within one buffer of the limit.
    if (out.size() > maxBytes) return std::nullopt;
  }
  return out;
}

}  // namespace vorlin
