/*
 * Replaces files whole, reads them back within limits and clears what interrupted writes left.
 * writeFileAtomically puts the process id into the name of its temporary file, and
 * removeOrphanedTemporaries parses that name to learn whether the writer still lives, so the two
 * must agree on the format. System failures come back as an errno turned into text.
 */
#include "base/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/handle.h"

namespace vorlin {
namespace {

using Fd = UniqueFd;

// write() may take only part of the text, so the loop goes on with the rest; on false, errno holds
// the cause.
bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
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

Status writeFileAtomically(const std::filesystem::path& target, std::string_view text,
                           Durability durability) {
  static std::atomic<uint64_t> counter{0};
  std::filesystem::path tmp;
  Fd fd(-1);
  // A name no other writer uses: process, call and a few tries against a leftover of a crash.
  for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
    char suffix[64];
    // Process 4242 on its eighth try overall gets ".4242-7.tmp"; threads share the counter, so
    // their names differ.
    std::snprintf(suffix, sizeof suffix, ".%ld-%llu.tmp", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(counter++));
    tmp = target;
    // Appended to the file name, not as a new path component, so the temporary lies in the
    // target's own folder for the rename.
    tmp += suffix;
    fd = Fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (fd.get() < 0 && errno != EEXIST) return Error{systemErrorText(errno)};
  }
  if (fd.get() < 0) return Error{systemErrorText(EEXIST)};
  // errno comes in by value, before closing and unlinking can change it.
  auto fail = [&](int err) {
    fd = Fd(-1);
    ::unlink(tmp.c_str());
    return Error{systemErrorText(err)};
  };
  if (!writeAll(fd.get(), text)) return fail(errno);
  if (durability == Durability::Durable && ::fsync(fd.get()) != 0) return fail(errno);
  // Closed before the rename, so an error that shows only at close still leaves the old target in
  // place.
  if (fd.close() != 0) return fail(errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(errno);
  if (durability == Durability::Durable) {
    // The rename itself lives in the folder; without this a power cut may undo it.
    Fd dir(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
  }
  return {};
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, size_t maxBytes) {
  // Without blocking: a FIFO or a device in the file's place must not hang the reader.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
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
    // Checked after each read, so a file that grows meanwhile is caught too; one of exactly
    // maxBytes is accepted.
    if (out.size() > maxBytes) return std::nullopt;
  }
  return out;
}

int removeOrphanedTemporaries(const std::filesystem::path& folder) {
  int removed = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    // NAME.PID-N.tmp, as writeFileAtomically names them
    const std::string name = entry.path().filename().string();
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".tmp") != 0) continue;
    // For "a.json.4242-7.tmp" the search starts at the 7, finds the dash, then the dot before
    // 4242.
    const size_t dash = name.rfind('-', name.size() - 5);
    const size_t dot = dash == std::string::npos ? dash : name.rfind('.', dash);
    if (dot == std::string::npos) continue;
    const std::string pid = name.substr(dot + 1, dash - dot - 1);
    if (pid.empty() || pid.size() > 10 ||
        pid.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const long long n = std::stoll(pid);
    // Signal 0 only probes. ESRCH alone proves the process gone; EPERM means it exists under
    // another user.
    if (n <= 0 || n > INT32_MAX || ::kill(static_cast<pid_t>(n), 0) == 0 || errno != ESRCH)
      continue;
    std::error_code removeError;
    if (entry.is_regular_file(removeError) && std::filesystem::remove(entry.path(), removeError)) {
      ++removed;
    }
  }
  return removed;
}

}  // namespace vorlin
