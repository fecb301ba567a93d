#pragma once

#include <filesystem>
#include <string_view>

#include "base/command.h"
#include "base/events.h"
#include "base/worker_pool.h"

namespace vorlin {

// Where a service puts the answers to its commands: the dispatcher, as a service sees it.
class CommandTable {
 public:
  // Replaces the command's answer while the service runs. A name outside the contract is a
  // programming error (std::logic_error).
  virtual void setHandler(std::string_view name, CommandHandler handler) = 0;
  // Likewise, for a command its service answers later from a thread of its own.
  virtual void setDeferredHandler(std::string_view name, DeferredHandler handler) = 0;

 protected:
  ~CommandTable() = default;
};

// What every service is started with.
struct ServiceContext {
  CommandTable& commands;
  const Events& events;
  WorkerPool& pool;
  std::filesystem::path dataFolder;  // exists, or the commands that write say why not
  std::filesystem::path executable;  // empty when the system will not tell
};

// A running back-end area. It installs its commands and emits its events while it runs; its
// destructor stops it: it ends the threads it owns and joins them, and releases what it holds.
// The application destroys the services in the reverse order of their start.
class Service {
 public:
  Service() = default;
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  virtual ~Service() = default;

  // The application is quitting and the worker pool is joined next: cut work in the pool
  // short (a download, say). Main thread.
  virtual void quitting() {}
};

}  // namespace vorlin
