#pragma once

#include <filesystem>
#include <functional>

#include "app/dispatcher.h"

namespace vorlin {

struct CoreContext {
  std::filesystem::path dataFolder;  // settings, shelf and the limits file live here
  std::filesystem::path executable;  // empty when unknown
  std::function<void()> quit;        // application exit
  // A damaged store file was renamed out of the way: its store and where it is now.
  std::function<void(std::string_view store, const std::filesystem::path& keptAs)> keptAside;
};

// The commands the application answers by itself, without a device service: the two stores,
// the AI tool's limits and status-line command, and quitting.
void installCoreCommands(Dispatcher& dispatcher, CoreContext context);

}  // namespace vorlin
