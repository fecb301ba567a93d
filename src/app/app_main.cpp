// The application mode. Loaded by the executable at run time so that the short process modes
// never pay for the application's libraries.
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "app/core_commands.h"
#include "app/data_folder.h"
#include "app/dispatcher.h"
#include "app/events.h"
#include "app/worker_pool.h"

extern "C" __attribute__((visibility("default"))) int vorlin_application_main(int, char**) {
  using namespace vorlin;

  // Logout and Ctrl+C end the app the same way as Quit.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before any thread starts, so all inherit it

  const auto folder = dataFolderOrTemp();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);  // commands report their own errors

  WorkerPool pool(4);
  Events events(nullptr);
  Dispatcher dispatcher(pool);
  installCoreCommands(dispatcher, {folder, executablePath(), [] { ::kill(::getpid(), SIGTERM); }});

  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
