#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "base/contract.h"
#include "base/service.h"
#include "shortcuts/shortcuts.h"

namespace vorlin {

// What the application hands the services besides their context: its window, and what services
// publish to each other, filled in as they start.
struct ServiceHost {
  GtkWidget* window = nullptr;  // the island's
  bool layerSurface = false;    // the window is a Wayland layer surface, not an X11 window
  shortcuts::Shortcuts* shortcuts = nullptr;
};

// One area of the back end: its part of the contract, and how it starts. `start` is null for the
// island window, which the application starts itself before the web view that lives in it.
struct ServiceEntry {
  Contract (*contract)();
  std::unique_ptr<Service> (*start)(const ServiceContext& ctx, ServiceHost& host);
};

// Every area, in the order of their start.
const std::vector<ServiceEntry>& serviceEntries();

// The application's own commands and events: quitting, the host's drags, the tray's Settings.
Contract applicationContract();

// The application's contract and every area's: what the dispatcher is built from, and what the
// interface's types are written from.
std::vector<Contract> allContracts();

}  // namespace vorlin
