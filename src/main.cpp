// Chooses the process mode from the first argument. The status-line and mic guard modes run
// with the C++ runtime alone; only the application mode loads the GUI libraries, at run time.
#include <dlfcn.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "ai/statusline.h"
#include "base/folders.h"
#include "base/identity.h"
#include "base/single_instance.h"
#include "mic/guard_args.h"

namespace {

constexpr const char* kUsage =
    "Usage: vorlin [--help | --version]\n"
    "       vorlin --claude-statusline < status.json\n"
    "       vorlin --mic-guard PID MARKER\n"
    "       vorlin --toggle-mute | --toggle-notes | --show\n"
    "\n"
    "Without arguments, starts the Vorlin island (one per login session).\n"
    "  --toggle-mute        mute every microphone, or put them back, as the mute shortcut does\n"
    "  --toggle-notes       open or close the camera notes, as the notes shortcut does\n"
    "  --show               show the island (hidden from the tray), or start it\n"
    "                       (for a desktop's own keyboard shortcuts: they act on the running\n"
    "                       island; the first two fail when it is not running)\n"
    "  --claude-statusline  read Claude Code's status JSON on standard input, keep its plan\n"
    "                       limits for the island and print a status line\n"
    "  --mic-guard          restore microphones muted by process PID once it has ended\n"
    "  --no-tray            start the island without its tray icon\n"
    "  --help               show this help\n"
    "  --version            show the version\n";

// What the application mode takes: its own options (--automation is how a WebDriver starts it)
// and the GTK ones an X client is expected to accept. Moves `i` past an option's value.
bool applicationOption(int argc, char** argv, int& i) {
  const std::string_view a = argv[i];
  if (a == "--no-tray" || a == "--automation" || a == "--g-fatal-warnings" ||
      a.starts_with("--display=") || a.starts_with("--gdk-debug=") ||
      a.starts_with("--gtk-debug=")) {
    return true;
  }
  if (a == "--display" && i + 1 < argc) {
    ++i;
    return true;
  }
  return false;
}

// A part of the program that lives in a library: beside the executable in a build folder, or
// once installed in the private library folder its run path names.
void* loadPart(const char* file, const char* symbol, std::string& error) {
  const auto beside = vorlin::executablePath().parent_path() / file;
  for (const char* candidate : {beside.c_str(), file}) {
    // RTLD_NOW: a missing symbol should fail here, not halfway through.
    if (void* lib = dlopen(candidate, RTLD_NOW | RTLD_LOCAL)) {
      if (void* entry = dlsym(lib, symbol)) return entry;
      error = dlerror();
      return nullptr;
    }
    error = dlerror();
  }
  return nullptr;
}

int runApplication(int argc, char** argv) {
  std::string error;
  using ApplicationMain = int (*)(int, char**);
  if (auto entry = reinterpret_cast<ApplicationMain>(
          loadPart("libvorlin-app.so", "vorlin_application_main", error))) {
    return entry(argc, argv);
  }
  std::fprintf(stderr, "vorlin: cannot load the application: %s\n", error.c_str());
  return 1;
}

int runGuard(const vorlin::mic::GuardArgs& args) {
  std::string error;
  using GuardMain = int (*)(unsigned, const char*);
  if (auto entry =
          reinterpret_cast<GuardMain>(loadPart("libvorlin-guard.so", "vorlin_guard_main", error))) {
    return entry(args.pid, args.markerPath.c_str());
  }
  return 0;  // the guard says nothing, even when it cannot run
}

}  // namespace

// A fault that reaches this far is said in one line, after everything on the way out was undone
// (the microphones put back).
int main(int argc, char** argv) try {
  const std::string_view first = argc > 1 ? argv[1] : "";

  if (first == "--claude-statusline") return vorlin::ai::statusLineMain();
  if (first == "--mic-guard") {
    // Malformed guard arguments end the process quietly: nobody but the app itself starts it.
    auto args = vorlin::mic::parseGuardArgs(argc, argv);
    return args ? runGuard(*args) : 0;
  }
  if (first == "--help" || first == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (first == "--toggle-mute" || first == "--toggle-notes") {
    if (argc > 2) {
      std::fprintf(stderr, "vorlin: %s takes no other option\n", argv[1]);
      return 2;
    }
    const char* action =
        first == "--toggle-mute" ? vorlin::kActionToggleMute : vorlin::kActionToggleNotes;
    vorlin::Knock knock = vorlin::askRunningInstance(action);
    if (knock.outcome == vorlin::Knock::Answered) return 0;
    std::fprintf(stderr, "vorlin: %s\n", knock.reason.c_str());
    return 1;
  }
  if (first == "--show") {
    if (argc > 2) {
      std::fputs("vorlin: --show takes no other option\n", stderr);
      return 2;
    }
    argc = 1;  // otherwise a plain start, which shows a running island
  }
  if (first == "--version" || first == "-V") {
    std::printf("%s %s\n", vorlin::kShortName, vorlin::kVersion);
    return 0;
  }

  for (int i = 1; i < argc; ++i) {
    if (!applicationOption(argc, argv, i)) {
      std::fprintf(stderr, "vorlin: unknown option '%s'\n\n%s", argv[i], kUsage);
      return 2;
    }
  }

  auto lock = vorlin::acquireSingleInstanceLock();
  if (!lock) {
    std::fprintf(stderr, "vorlin: %s\n", lock.error().c_str());
    return 1;
  }
  if (*lock == vorlin::InstanceLock::HeldElsewhere) {
    // One that is still starting, not yet listening, shows itself anyway.
    vorlin::Knock knock = vorlin::askRunningInstance(vorlin::kActionShow);
    if (knock.outcome != vorlin::Knock::Failed) return 0;
    std::fprintf(stderr, "vorlin: %s\n", knock.reason.c_str());
    return 1;
  }
  // Held until the application has its own handlers, so that a logout during the start still
  // ends it the way Quit does.
  sigset_t stop;
  sigemptyset(&stop);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stop, sig);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  return runApplication(argc, argv);
} catch (const std::exception& e) {
  std::fprintf(stderr, "vorlin: %s\n", e.what());
  return 1;
}
