#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "base/command.h"
#include "base/contract.h"
#include "base/result.h"
#include "base/service.h"
#include "base/worker_pool.h"

namespace vorlin {

// The one entry point for calls from the interface. It knows every command of the contracts it
// is built from by exact name, checks the arguments, and runs the command inline ("main") or on
// the worker pool ("async"). Until a service sets its handler a command gives the answer its
// contract names for that time.
class Dispatcher final : public CommandTable {
 public:
  using Reply = CommandReply;

  // Throws std::logic_error when two contracts name the same command.
  Dispatcher(WorkerPool& pool, const std::vector<Contract>& contracts);

  // Throws std::logic_error for a name that is not part of the contract.
  void setHandler(std::string_view name, CommandHandler handler) override;
  void setDeferredHandler(std::string_view name, DeferredHandler handler) override;

  // Answers through `reply` exactly once, unless the command never answers (quit). Main
  // commands answer before this returns; async ones answer later from a pool thread.
  void dispatch(std::string_view name, const Json& args, Reply reply) const;

 private:
  const CommandSpec* find(std::string_view name) const;
  // The command of the contract by that name; std::logic_error for any other name.
  CommandSpec& contractCommand(std::string_view name);

  WorkerPool& pool_;
  std::vector<CommandSpec> commands_;
};

// Text of an argument error; names the argument and the command.
std::string argumentError(std::string_view command, std::string_view arg, std::string_view problem);

// Whether `args` satisfies `spec`, or the argument error.
Status checkArguments(const CommandSpec& spec, const Json& args);

}  // namespace vorlin
