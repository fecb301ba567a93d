// The real executable, run as a process, in each of its modes.
#include "process.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "temp_dir.h"

namespace vorlin {
namespace {

using vorlin::testing::Process;
using vorlin::testing::run;
using vorlin::testing::slurp;
using vorlin::testing::spit;
using vorlin::testing::TempDir;

// Runs the built executable as child processes and judges it by exit code, output and the files it
// leaves. The fixture points the data, runtime and home folders into a temporary folder, so an
// instance started here shares its lock only with others of the same test. Modes that end by
// themselves go through run(). The island keeps running, so it is held as a Process, awaited by
// polling its lock file, then sent SIGTERM and collected with finish().
const std::string kExe = VORLIN_EXE;
const std::string kDot = " \xC2\xB7 ";

class ProcessTest : public ::testing::Test {
 protected:
  // Must stay the first member: the initialisers of env, limits and lockFile below call
  // tmp.path(), and members are initialised in declaration order.
  TempDir tmp;
  std::map<std::string, std::string> env{{"XDG_DATA_HOME", (tmp.path() / "data").string()},
                                         {"XDG_RUNTIME_DIR", tmp.path().string()},
                                         {"HOME", (tmp.path() / "home").string()}};
  std::filesystem::path limits = tmp.path() / "data" / "app.vorlin.desktop" / "claude-limits.json";
  std::filesystem::path lockFile = tmp.path() / "vorlin.SingleInstance.lock";

  // Asks whether some process holds the instance lock by trying to take it without waiting. The
  // file is opened without O_CREAT, so a lock file that does not exist yet counts as not held and
  // the probe never creates it.
  bool lockHeld() {
    int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    // If the attempt succeeds, the probe itself owns the lock until the close below gives it up.
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
  }
};

TEST_F(ProcessTest, StatusLineModeWritesTheLimitsFileAndPrintsOneLine) {
  auto r = run(
      {kExe, "--claude-statusline", "extra"}, env,
      R"({"model":{"display_name":"Opus"},"rate_limits":{"seven_day":{"used_percentage":41}}})");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "Opus" + kDot + "week 41%\n");
  EXPECT_EQ(r.err, "");
  auto stored = nlohmann::json::parse(slurp(limits));
  EXPECT_EQ(stored["sevenDay"]["usedPercentage"], 41.0);
  // Also passes when the key is absent, because operator[] on a non-const json object inserts null
  // for a missing key. The input carried no five-hour figure.
  EXPECT_EQ(stored["fiveHour"], nullptr);
}

TEST_F(ProcessTest, BadStatusInputPrintsVorlinAndLeavesTheFileAlone) {
  std::filesystem::create_directories(limits.parent_path());
  // Content the program would not write itself, so any rewrite of the file shows up in the
  // comparison below.
  spit(limits, "{\"kept\":true}");
  // Well-formed JSON with a usable limit, padded past 1.1 million bytes, so only its size can be
  // the reason for turning it down.
  std::string big = R"({"rate_limits":{"seven_day":{"used_percentage":41}},"pad":")" +
                    std::string(1'100'000, 'x') + "\"}";
  std::string binary;
  // 37 is odd, so each run of 256 steps yields every byte value once (0, 37, 74, ...), NUL and
  // invalid UTF-8 included.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>(i * 37 % 256);
  // The last input is well-formed apart from its text: 0xC3 opens a two-byte UTF-8 sequence, but
  // 0x28 cannot continue one.
  for (const std::string& input :
       {std::string(), std::string("garbage"), std::string("{\"rate_limits\":"), big, binary,
        std::string("{\"model\":{\"display_name\":\"\xc3\x28\"}}")}) {
    auto r = run({kExe, "--claude-statusline"}, env, input);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Vorlin\n");
    EXPECT_EQ(slurp(limits), "{\"kept\":true}");
  }
}

// 4294967296 is 2^32, one more than a 32-bit process id can hold; the last case has a valid number
// but no marker path.
TEST_F(ProcessTest, MicGuardArgumentsThatAreWrongEndQuietly) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {kExe, "--mic-guard"},
           {kExe, "--mic-guard", "abc", "/tmp/m.json"},
           {kExe, "--mic-guard", "-5", "/tmp/m.json"},
           {kExe, "--mic-guard", "+", "/tmp/m.json"},
           {kExe, "--mic-guard", "4294967296", "/tmp/m.json"},
           {kExe, "--mic-guard", "1234"},
       }) {
    auto r = run(args, env);
    EXPECT_EQ(r.exitCode, 0) << args.size();
    EXPECT_EQ(r.out + r.err, "");
  }
}

TEST_F(ProcessTest, HelpVersionAndUnknownOptions) {
  auto v = run({kExe, "--version"}, env);
  EXPECT_EQ(v.exitCode, 0);
  EXPECT_EQ(v.out, "vorlin 0.3.0\n");
  auto h = run({kExe, "--help"}, env);
  EXPECT_EQ(h.exitCode, 0);
  EXPECT_EQ(h.out.rfind("Usage: vorlin", 0), 0u);
  // An unknown option is reported before anything starts, an option's value included.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {kExe, "--bogus"}, {kExe, "--no-tray", "extra"}, {kExe, "--display"}}) {
    auto r = run(args, env);
    EXPECT_EQ(r.exitCode, 2) << args.back();
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("unknown option '" + args.back() + "'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Usage: vorlin"), std::string::npos);
    // A refused command line must not leave an instance running behind it.
    EXPECT_FALSE(lockHeld());
  }
}

TEST_F(ProcessTest, ShortModesLoadNoGuiLibrary) {
  auto e = env;
  e["LD_DEBUG"] = "libs";  // the dynamic loader lists every library it maps
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {kExe, "--claude-statusline"}, {kExe, "--mic-guard", "x"}}) {
    auto r = run(args, e, "{}");
    EXPECT_EQ(r.exitCode, 0);
    // Without this check the searches below would pass on empty loader output and prove nothing.
    EXPECT_NE(r.err.find("libc.so"), std::string::npos) << "LD_DEBUG gave nothing to check";
    for (const char* lib : {"libgtk", "libwebkit", "libvorlin-app", "libglib", "libstdc++"}) {
      EXPECT_EQ(r.err.find(lib), std::string::npos) << args[1] << " loads " << lib;
    }
  }
}

TEST_F(ProcessTest, SecondInstanceExitsAtOnceWhileTheFirstRuns) {
  Process first({kExe}, env);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!lockHeld() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(lockHeld()) << "the first instance never took the lock";

  auto second = run({kExe}, env);
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.out + second.err, "");

  // The short modes run beside it.
  EXPECT_EQ(run({kExe, "--claude-statusline"}, env, "{}").out, "Vorlin\n");
  EXPECT_EQ(run({kExe, "--mic-guard", "1"}, env).exitCode, 0);

  // Signal 0 delivers nothing; kill only reports whether the process exists.
  EXPECT_EQ(::kill(first.pid(), 0), 0) << "the first instance was disturbed";
  ::kill(first.pid(), SIGTERM);  // ends like Quit
  EXPECT_EQ(first.finish().exitCode, 0);
  EXPECT_FALSE(lockHeld());
}

// Without $XDG_RUNTIME_DIR the lock and the socket live in a folder of the user's own in the
// temporary folder, which another local user could have made (or linked) first.
TEST_F(ProcessTest, WithoutARuntimeFolderOnlyAPrivateOneOfTheUsersIsUsed) {
  auto e = env;
  e["XDG_RUNTIME_DIR"] = "";
  e["TMPDIR"] = (tmp.path() / "shared").string();
  // For user id 1000 this is shared/vorlin-1000 inside the test's folder.
  const std::filesystem::path own = tmp.path() / "shared" / ("vorlin-" + std::to_string(getuid()));
  std::filesystem::create_directories(tmp.path() / "elsewhere");
  struct Planted {
    const char* what;
    // Returns false when the situation cannot be set up, and the loop then skips that case.
    std::function<bool()> plant;
  };
  for (const Planted& p : std::vector<Planted>{
           {"a folder others may enter",
            [&] {
              std::filesystem::create_directories(own);
              // An explicit chmod is needed because the umask trims the mode of a newly created
              // folder, for example 0777 to 0755 under umask 022.
              return ::chmod(own.c_str(), 0777) == 0;
            }},
           {"a link to a folder",
            [&] {
              std::filesystem::create_directories(own.parent_path());
              std::filesystem::create_directory_symlink(tmp.path() / "elsewhere", own);
              return true;
            }},
           {"another user's folder",
            [&] {
              std::filesystem::create_directories(own);
              ::chmod(own.c_str(), 0700);
              return ::chown(own.c_str(), 65534, 65534) == 0;  // only root may give it away
            }},
       }) {
    SCOPED_TRACE(p.what);
    // Clears what the previous case planted; remove_all deletes a link itself and does not follow
    // it.
    std::filesystem::remove_all(tmp.path() / "shared");
    if (!p.plant()) continue;
    // Both sides must refuse the folder: the command that talks to a running island, and the
    // island itself.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{kExe, "--toggle-mute"}, {kExe}}) {
      auto r = run(args, e);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_NE(r.err.find("is not a private folder of this user's"), std::string::npos) << r.err;
    }
    // In the link case this path resolves into the elsewhere folder, so it also shows that no lock
    // was created through the link.
    EXPECT_FALSE(std::filesystem::exists(own / "vorlin.SingleInstance.lock"));
  }

  // Made private when missing: the island runs there and the command line reaches it.
  std::filesystem::remove_all(tmp.path() / "shared");
  std::filesystem::create_directories(tmp.path() / "shared");
  EXPECT_EQ(run({kExe, "--toggle-notes"}, e).err, "vorlin: the island is not running\n");
  Process island({kExe}, e);
  // Points lockHeld() at the private folder, since this island does not use the fixture's runtime
  // folder.
  lockFile = own / "vorlin.SingleInstance.lock";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!lockHeld() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(lockHeld());
  // Compared for equality, so one extra group or other bit on top of 0700 fails.
  EXPECT_EQ(std::filesystem::status(own).permissions(), std::filesystem::perms::owner_all);
  // Holding the lock does not yet mean the socket answers, so the command is repeated until it
  // exits with 0. This loop shares the deadline set before the wait for the lock.
  int knock = 1;  // refused until the island listens
  while (knock != 0 && std::chrono::steady_clock::now() < deadline) {
    knock = run({kExe, "--toggle-notes"}, e).exitCode;
  }
  EXPECT_EQ(knock, 0);
  EXPECT_EQ(run({kExe, "--toggle-notes"}, e).exitCode, 0);
  ::kill(island.pid(), SIGTERM);
  EXPECT_EQ(island.finish().exitCode, 0);
}

}  // namespace
}  // namespace vorlin
