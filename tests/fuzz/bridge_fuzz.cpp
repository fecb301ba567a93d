// A call from the page: a command name, a NUL, then the arguments as the page serialised them.
// Whatever arrives, the dispatcher answers exactly once (every command here is the fresh
// table's, so nothing outside the process is touched).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/dispatcher.h"
#include "app/services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlin;
  static WorkerPool pool{1};
  static const std::vector<Contract> contracts = allContracts();
  static Dispatcher dispatcher{pool, contracts};
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto nul = input.find('\0');
  std::string_view name = input.substr(0, nul);
  std::string_view argText = nul == std::string_view::npos ? "null" : input.substr(nul + 1);
  Json args = tooDeep(argText) ? Json(Json::value_t::discarded)
                               : Json::parse(argText, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return 0;  // the host refuses those before the dispatcher
  for (const Contract& c : contracts) {
    for (const CommandSpec& spec : c.commands) {
      if (spec.name == name && spec.runsOn == RunsOn::Async) return 0;  // answered on the pool
    }
  }
  int answers = 0;
  dispatcher.dispatch(name, args, [&](const CommandResult&) { ++answers; });
  const bool quits = name == "quit_app" && (args.is_object() || args.is_null());
  if (answers != (quits ? 0 : 1)) std::abort();
  return 0;
}
