#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"

namespace vorlin {

// The outcome of one command: a JSON result, an error text, or (quit) no answer at all.
class CommandResult {
 public:
  static CommandResult value(Json v = nullptr) { return {Kind::Value, std::move(v), {}}; }
  static CommandResult error(std::string text) { return {Kind::Error, nullptr, std::move(text)}; }
  static CommandResult noReply() { return {Kind::NoReply, nullptr, {}}; }

  bool ok() const { return kind_ == Kind::Value; }
  bool answers() const { return kind_ != Kind::NoReply; }
  const Json& result() const { return value_; }
  const std::string& errorText() const { return error_; }

 private:
  enum class Kind : std::uint8_t { Value, Error, NoReply };
  CommandResult(Kind k, Json v, std::string e)
      : kind_(k), value_(std::move(v)), error_(std::move(e)) {}
  Kind kind_;
  Json value_;
  std::string error_;
};

enum class ArgType : std::uint8_t { String, Boolean, U32, StringList, Any };
enum class RunsOn : std::uint8_t { Main, Async };

struct ArgSpec {
  std::string_view name;
  ArgType type;
  // A string argument that must be one of these (empty: any string), and the error text for any
  // other (empty: an argument error that lists them).
  std::vector<std::string_view> oneOf = {};
  std::string_view otherwise = {};
};

// Handlers receive the argument object already checked against the command's ArgSpecs.
using CommandHandler = std::function<CommandResult(const Json& args)>;

// How a command answers: exactly once, from any thread.
using CommandReply = std::function<void(const CommandResult&)>;
// A handler that takes the command at once, on the calling thread, and answers later from a
// thread of its service's own: for work that may wait on the user without bound (a keyring's
// password prompt), which must hold no thread of the shared pool.
using DeferredHandler = std::function<void(const Json& args, CommandReply reply)>;

// What a command answers while its service is not running (not yet, or not on this desktop):
// the state the service starts from, or the text that says it is not ready.
struct BeforeReady {
  static BeforeReady value(Json v) { return {std::move(v), {}}; }
  static BeforeReady notReady(std::string_view why) { return {nullptr, why}; }

  Json answer;
  std::string_view error;  // not empty: the command fails with this text
};

struct CommandSpec {
  std::string_view name;
  std::vector<ArgSpec> args;
  RunsOn runsOn;
  std::string_view answer;  // the answer's type, in TypeScript ("null" for none)
  BeforeReady before;
  CommandHandler handler = {};    // the service's, while it runs
  DeferredHandler deferred = {};  // when set, takes the place of `handler`
};

}  // namespace vorlin
