/*
 * Replaces the default answers of five commands with handlers that need nothing but the context.
 * Each handler holds its own copy of what it uses, so the context need not outlive the call.
 */
#include "app/core_commands.h"

#include "ai/limits.h"
#include "app/store.h"

namespace vorlin {

void installCoreCommands(Dispatcher& d, CoreContext ctx) {
  using json = vorlin::Json;
  auto folder = ctx.dataFolder;
  d.setHandler("load_json", [folder, kept = ctx.keptAside](const json& a) {
    const auto& name = a["name"].get_ref<const std::string&>();
    // The inner lambda borrows name and kept by reference, so it is valid only while this call of
    // loadJson runs.
    return loadJson(name, folder, [&](const std::filesystem::path& p) {
      if (kept) kept(name, p);
    });
  });
  d.setHandler("save_json", [folder](const json& a) {
    return saveJson(a["name"].get_ref<const std::string&>(), a["value"], folder);
  });
  d.setHandler("ai_claude_limits",
               [folder](const json&) { return CommandResult::value(ai::claudeLimits(folder)); });
  d.setHandler("ai_statusline_command", [exe = ctx.executable](const json&) {
    return CommandResult::value(ai::statusLineCommand(exe));
  });
  d.setHandler("quit_app", [quit = std::move(ctx.quit)](const json&) {
    if (quit) quit();
    return CommandResult::noReply();
  });
}

}  // namespace vorlin
