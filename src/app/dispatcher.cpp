/*
 * Routes a named call with JSON arguments to a command's handler and hands the outcome to the
 * caller's reply. The constructor copies the contracts' command specs into one list, and services
 * later replace the handlers in it, so a name has to be in a contract before a handler can be set
 * for it. A call passes through name lookup, then the argument check, and ends early with an error
 * reply if either fails. After that it goes to the deferred handler if there is one, else the
 * plain handler runs on the caller's thread or in the pool.
 */
#include "app/dispatcher.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorlin {
namespace {

using json = vorlin::Json;

const char* expected(ArgType t) {
  switch (t) {
    case ArgType::String:
      return "expected a string";
    case ArgType::Boolean:
      return "expected a boolean";
    case ArgType::U32:
      return "expected an unsigned 32-bit integer";
    case ArgType::StringList:
      return "expected a list of strings";
    case ArgType::Any:
      return "expected a value";
  }
  return "";
}

bool matches(ArgType t, const json& v) {
  switch (t) {
    case ArgType::String:
      return v.is_string();  // and one of its choices, checked apart
    case ArgType::Boolean:
      return v.is_boolean();
    // Whole JSON numbers only: 3.0, -1 and 2^32 are refused, as the interface always rounds.
    case ArgType::U32:
      // The library stores a parsed non-negative integer as unsigned, but one built from a C++ int
      // as signed, so both forms are tested: 5 passes either way, and 4294967295 is the largest
      // value accepted.
      return v.is_number_unsigned() ? v.get<uint64_t>() <= UINT32_MAX
                                    : v.is_number_integer() && v.get<int64_t>() >= 0 &&
                                          v.get<int64_t>() <= int64_t{UINT32_MAX};
    case ArgType::StringList:
      if (!v.is_array()) return false;
      for (const auto& e : v) {
        if (!e.is_string()) return false;
      }
      return true;
    case ArgType::Any:
      return true;
  }
  return false;
}

}  // namespace

std::string argumentError(std::string_view command, std::string_view arg,
                          std::string_view problem) {
  return "invalid args `" + std::string(arg) + "` for command `" + std::string(command) +
         "`: " + std::string(problem);
}

Status checkArguments(const CommandSpec& spec, const json& args) {
  if (!args.is_object() && !args.is_null()) {
    return Error{"invalid args for command `" + std::string(spec.name) + "`: expected an object"};
  }
  for (const ArgSpec& a : spec.args) {
    // Null counts as no arguments: it satisfies a command that takes none, and otherwise the first
    // argument is reported missing. Keys the spec doesn't name are ignored.
    if (args.is_null() || !args.contains(a.name)) {
      return Error{argumentError(spec.name, a.name, "missing required key " + std::string(a.name))};
    }
    const json& v = args[std::string(a.name)];
    if (!matches(a.type, v)) return Error{argumentError(spec.name, a.name, expected(a.type))};
    // A choice list belongs on String arguments only: get_ref throws for any other stored type,
    // and the type check above has already ensured a string for those.
    if (!a.oneOf.empty() && std::find(a.oneOf.begin(), a.oneOf.end(),
                                      v.get_ref<const std::string&>()) == a.oneOf.end()) {
      if (!a.otherwise.empty()) return Error{std::string(a.otherwise)};
      std::string choices;
      for (std::string_view c : a.oneOf) choices += (choices.empty() ? "" : ", ") + std::string(c);
      return Error{argumentError(spec.name, a.name, "expected one of " + choices)};
    }
  }
  return {};
}

Dispatcher::Dispatcher(WorkerPool& pool, const std::vector<Contract>& contracts) : pool_(pool) {
  for (const Contract& c : contracts) {
    for (const CommandSpec& spec : c.commands) {
      // The search covers what has been added so far, so a name repeated within one contract is
      // refused too.
      if (find(spec.name) != nullptr) {
        throw std::logic_error("two contracts name the command " + std::string(spec.name));
      }
      CommandSpec& own = commands_.emplace_back(spec);
      if (own.handler || own.deferred) continue;
      own.handler = [before = own.before](const json&) {
        return before.error.empty() ? CommandResult::value(before.answer)
                                    : CommandResult::error(std::string(before.error));
      };
    }
  }
}

const CommandSpec* Dispatcher::find(std::string_view name) const {
  for (const CommandSpec& c : commands_) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

CommandSpec& Dispatcher::contractCommand(std::string_view name) {
  for (CommandSpec& c : commands_) {
    if (c.name == name) return c;
  }
  throw std::logic_error("no command " + std::string(name));
}

void Dispatcher::setHandler(std::string_view name, CommandHandler handler) {
  contractCommand(name).handler = std::move(handler);
}

void Dispatcher::setDeferredHandler(std::string_view name, DeferredHandler handler) {
  contractCommand(name).deferred = std::move(handler);
}

void Dispatcher::dispatch(std::string_view name, const json& args, Reply reply) const {
  const CommandSpec* spec = find(name);
  if (spec == nullptr) {
    reply(CommandResult::error("command " + std::string(name) + " not found"));
    return;
  }
  if (Status checked = checkArguments(*spec, args); !checked) {
    reply(CommandResult::error(checked.error()));
    return;
  }
  json checked = args.is_null() ? json::object() : args;
  if (spec->deferred) {
    try {
      spec->deferred(checked, reply);
    } catch (const std::exception& e) {
      reply(CommandResult::error(e.what()));  // not taken: the handler throws before it queues
    }
    return;
  }
  // The closure owns its handler, arguments and reply because a pool thread may run it after this
  // call has returned.
  auto run = [handler = spec->handler, checked = std::move(checked), reply = std::move(reply)] {
    CommandResult r = [&] {
      // A fault inside one command must not take the island down with it.
      try {
        return handler(checked);
      } catch (const std::exception& e) {
        return CommandResult::error(e.what());
      }
    }();
    // Outside the try, so an exception thrown by the reply itself can't lead to a second answer.
    if (r.answers()) reply(r);
  };
  if (spec->runsOn == RunsOn::Main) {
    run();
  } else {
    pool_.post(std::move(run));
  }
}

}  // namespace vorlin
