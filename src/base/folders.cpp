/*
 * Works out per-user paths from the environment, falling back step by step: the variable, then for
 * data and configuration the home folder. Those lookups create nothing and do not check that the
 * path exists. runtimeFolder() alone makes its fallback folder, and checks it before handing it
 * out.
 */
#include "base/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/identity.h"

namespace vorlin {
namespace {

std::optional<std::filesystem::path> absoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  // An empty or relative value counts as unset: XDG_DATA_HOME=data falls through to the home
  // folder.
  if (v == nullptr || v[0] != '/') return std::nullopt;
  return std::filesystem::path(v);
}

std::optional<std::filesystem::path> homeFolder() {
  if (auto home = absoluteEnv("HOME")) return home;
  // Only reached without $HOME (a service or cron job); the password database may load NSS modules.
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir && pw->pw_dir[0] == '/') {
    // Copied into a path, since a later getpwuid() may overwrite the storage it returned.
    return std::filesystem::path(pw->pw_dir);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> dataFolder() {
  if (auto xdg = absoluteEnv("XDG_DATA_HOME")) return *xdg / kAppId;
  if (auto home = homeFolder()) return *home / ".local" / "share" / kAppId;
  return std::nullopt;
}

std::optional<std::filesystem::path> configFolder() {
  if (auto xdg = absoluteEnv("XDG_CONFIG_HOME")) return xdg;
  if (auto home = homeFolder()) return *home / ".config";
  return std::nullopt;
}

std::filesystem::path tempFolder() { return absoluteEnv("TMPDIR").value_or("/tmp"); }

std::filesystem::path dataFolderOrTemp() { return dataFolder().value_or(tempFolder()); }

Result<std::filesystem::path> runtimeFolder() {
  if (auto run = absoluteEnv("XDG_RUNTIME_DIR")) return *run;
  const std::filesystem::path dir =
      tempFolder() / (std::string(kShortName) + "-" + std::to_string(getuid()));
  // EEXIST is no failure, as an earlier run may have made the folder; the checks below decide
  // whether it will do.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return Error{"cannot make " + dir.string() + ": " + std::strerror(errno)};
  }
  struct stat st = {};
  // lstat() looks at a link itself, so even a link to a good folder fails S_ISDIR.
  if (::lstat(dir.c_str(), &st) != 0) {
    return Error{"cannot look at " + dir.string() + ": " + std::strerror(errno)};
  }
  // Any group or other bit refuses the folder: 0750 & 077 leaves 050, while 0700 leaves 0.
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
    return Error{dir.string() + " is not a private folder of this user's (it must be a folder, " +
                 "owned by you, mode 0700); remove it or set XDG_RUNTIME_DIR"};
  }
  return dir;
}

std::filesystem::path executablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

}  // namespace vorlin
