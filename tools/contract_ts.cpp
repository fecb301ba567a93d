// Writes the interface's side of the contract: the TypeScript module with the types of every
// command's arguments and answer and every event's payload, the lists of names, and what each
// command answers before its service runs. The file is rewritten only when its text changed.
//   contract_ts OUT.ts
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "app/services.h"
#include "base/files.h"

namespace {

using vorlin::ArgSpec;
using vorlin::ArgType;
using vorlin::Contract;

std::string quoted(std::string_view s) { return vorlin::Json(std::string(s)).dump(); }

std::string typeOf(const ArgSpec& a) {
  if (!a.oneOf.empty()) {
    std::string t;
    for (std::string_view c : a.oneOf) t += (t.empty() ? "" : " | ") + quoted(c);
    return t;
  }
  switch (a.type) {
    case ArgType::String:
      return "string";
    case ArgType::Boolean:
      return "boolean";
    case ArgType::U32:
      return "number";
    case ArgType::StringList:
      return "string[]";
    case ArgType::Any:
      return "unknown";
  }
  return "unknown";
}

// A member name as TypeScript takes it: bare where it is an identifier, else quoted.
std::string key(std::string_view name) {
  for (char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return quoted(name);
  }
  return std::string(name);
}

std::string module(const std::vector<Contract>& contracts) {
  std::ostringstream out;
  out << "// The contract between the back end and the interface, as the back end's areas declare\n"
         "// it (their contract.cpp). Written by the build (tools/contract_ts.cpp): do not edit.\n";
  for (const Contract& c : contracts) {
    if (!c.types.empty()) out << "\n// " << c.area << "\n";
    for (const auto& t : c.types) {
      if (!t.doc.empty()) out << "/** " << t.doc << " */\n";
      out << "export type " << t.name << " = " << t.definition << ";\n";
    }
  }

  out << "\n/** Every command: its arguments and its answer. */\nexport interface Commands {\n";
  for (const Contract& c : contracts) {
    out << "  // " << c.area << "\n";
    for (const auto& cmd : c.commands) {
      out << "  " << cmd.name << ": { args: ";
      if (cmd.args.empty()) {
        out << "Record<string, never>";
      } else {
        out << "{ ";
        for (const ArgSpec& a : cmd.args) out << a.name << ": " << typeOf(a) << "; ";
        out << "}";
      }
      out << "; answer: " << cmd.answer << " };\n";
    }
  }
  out << "}\n\n/** Every event and its payload. */\nexport interface Events {\n";
  for (const Contract& c : contracts) {
    if (!c.events.empty()) out << "  // " << c.area << "\n";
    for (const auto& e : c.events) out << "  " << key(e.name) << ": " << e.payload << ";\n";
  }
  out << "}\n\nexport type CommandName = keyof Commands;\nexport type EventName = keyof Events;\n";

  out << "\nexport const commandNames: readonly CommandName[] = [\n";
  for (const Contract& c : contracts) {
    for (const auto& cmd : c.commands) out << "  " << quoted(cmd.name) << ",\n";
  }
  out << "];\n\nexport const eventNames: readonly EventName[] = [\n";
  for (const Contract& c : contracts) {
    for (const auto& e : c.events) out << "  " << quoted(e.name) << ",\n";
  }
  out << "];\n\n/** The states an event follows, with the command that answers each as it is now. "
         "*/\n"
         "export const currentOf = {\n";
  for (const Contract& c : contracts) {
    for (const auto& e : c.events) {
      if (!e.current.empty()) out << "  " << key(e.name) << ": " << quoted(e.current) << ",\n";
    }
  }
  out << "} as const satisfies { [E in EventName]?: CommandName };\n\n"
         "/** What a command answers while its service is not running: its starting state, the\n"
         " * text that says it is not ready, or (quitting) nothing at all. */\n"
         "export type BeforeReady<K extends CommandName> =\n"
         "  | { answer: Commands[K][\"answer\"] }\n"
         "  | { error: string }\n"
         "  | { noAnswer: true };\n\n"
         "export const beforeReady: { [K in CommandName]: BeforeReady<K> } = {\n";
  for (const Contract& c : contracts) {
    for (const auto& cmd : c.commands) {
      out << "  " << cmd.name << ": ";
      if (cmd.handler) {
        out << "{ noAnswer: true }";
      } else if (!cmd.before.error.empty()) {
        out << "{ error: " << quoted(cmd.before.error) << " }";
      } else {
        out << "{ answer: " << cmd.before.answer.dump() << " }";
      }
      out << ",\n";
    }
  }
  out << "};\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: contract_ts OUT.ts\n", stderr);
    return 2;
  }
  const std::string text = module(vorlin::allContracts());
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream old;
  old << in.rdbuf();
  if (in && old.str() == text) return 0;
  auto written = vorlin::writeFileAtomically(argv[1], text, vorlin::Durability::Fast);
  if (!written) {
    std::fprintf(stderr, "contract_ts: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
