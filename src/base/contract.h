#pragma once

#include <string_view>
#include <vector>

#include "base/command.h"

namespace vorlin {

// An event the back end sends the interface, and the type of its payload in TypeScript. A state
// that the event carries each change of names the command that answers it as it is now.
struct EventSpec {
  std::string_view name;
  std::string_view payload;
  std::string_view current = {};
};

// A TypeScript type that commands and events of a contract name: `export type name = definition`,
// after `doc` as its comment where there is one.
struct TypeSpec {
  std::string_view name;
  std::string_view definition;
  std::string_view doc = {};
};

// One area's part of what the back end and the interface agree on: the commands it answers
// (with their arguments, thread and answer before it runs), the events it sends, and the types
// they name. The dispatcher is built from the union of every area's contract, and the build
// writes the interface's side of it as a TypeScript module.
struct Contract {
  std::string_view area;
  std::vector<TypeSpec> types;
  std::vector<CommandSpec> commands;
  std::vector<EventSpec> events;
};

}  // namespace vorlin
