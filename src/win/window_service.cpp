#include "win/window_service.h"

#include "win/start_entry.h"
#include "win/window_commands.h"

namespace vorlin {

WindowService::WindowService(const ServiceContext& ctx, IslandState& state)
    : window_(state), look_(ctx.events) {
  installWindowCommands(ctx.commands, window_, ctx.executable);
  ctx.commands.setHandler("desktop_look",
                          [this](const Json&) { return CommandResult::value(look_.current()); });
  renewStartEntry(startEntryPath(), ctx.executable);
  window_.placeIsland(180, 74);
  window_.applyIslandVisibility();
  window_.followMonitorChanges();
}

WindowService::~WindowService() { window_.destroy(); }

std::unique_ptr<WindowService> startWindow(const ServiceContext& ctx, IslandState& state) {
  return std::make_unique<WindowService>(ctx, state);
}

}  // namespace vorlin
