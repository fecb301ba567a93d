/*
 * Ties each back-end area's contract to the function that starts it, and gathers the contracts
 * into one list behind the application's own. Start functions get the shared context and a
 * ServiceHost, through which the window reaches services and one service reaches another. Table
 * order is therefore start order: an entry can use only what the host already holds.
 */
#include "app/services.h"

#include "ai/ai_service.h"
#include "ai/contract.h"
#include "calendars/calendars_service.h"
#include "calendars/contract.h"
#include "colors/colors_service.h"
#include "colors/contract.h"
#include "earbuds/contract.h"
#include "earbuds/earbuds_service.h"
#include "media/contract.h"
#include "media/media_service.h"
#include "mic/contract.h"
#include "mic/mic_service.h"
#include "net/contract.h"
#include "net/web_service.h"
#include "shelf/contract.h"
#include "shelf/shelf_service.h"
#include "shortcuts/contract.h"
#include "shortcuts/shortcuts_service.h"
#include "store/contract.h"
#include "store/store_service.h"
#include "voice/contract.h"
#include "voice/voice_service.h"
#include "win/contract.h"
#include "win/fullscreen_watcher.h"
#include "win/wayland_fullscreen.h"

namespace vorlin {

// Built on the first call and kept for the rest of the run, so the returned reference stays valid.
// The lambdas capture nothing, which lets them convert to the plain function pointers in
// ServiceEntry.
const std::vector<ServiceEntry>& serviceEntries() {
  using Ctx = const ServiceContext&;
  static const std::vector<ServiceEntry> entries{
      {win::contract, nullptr},
      {store::contract, [](Ctx ctx, ServiceHost&) { return store::startStore(ctx); }},
      {shortcuts::contract,
       [](Ctx ctx, ServiceHost& host) -> std::unique_ptr<Service> {
         auto s = shortcuts::startShortcuts(ctx);
         // The microphone entry below dereferences this pointer without a check, so shortcuts must
         // start first. Passing on the unique_ptr does not move the object it owns.
         host.shortcuts = s.get();
         return s;
       }},
      {mic::contract,
       [](Ctx ctx, ServiceHost& host) { return mic::startMicrophones(ctx, *host.shortcuts); }},
      {media::contract, [](Ctx ctx, ServiceHost&) { return media::startMedia(ctx); }},
      {earbuds::contract, [](Ctx ctx, ServiceHost&) { return earbuds::startEarbuds(ctx); }},
      {shelf::contract,
       [](Ctx ctx, ServiceHost& host) { return shelf::startShelf(ctx, host.window); }},
      {voice::contract, [](Ctx ctx, ServiceHost&) { return voice::startVoice(ctx); }},
      {net::contract, [](Ctx ctx, ServiceHost&) { return net::startWeb(ctx); }},
      {calendars::contract, [](Ctx ctx, ServiceHost&) { return calendars::startCalendars(ctx); }},
      {ai::contract, [](Ctx ctx, ServiceHost&) { return ai::startAi(ctx); }},
      {colors::contract, [](Ctx ctx, ServiceHost&) { return colors::startColors(ctx); }},
      // The window's "fullscreen": X11 windows through EWMH; on a layer surface, Wayland windows
      // through the compositor's list of windows where it offers one.
      {nullptr,
       [](Ctx ctx, ServiceHost& host) {
         return host.layerSurface ? startWaylandFullscreenWatcher(ctx, GTK_WINDOW(host.window))
                                  : startFullscreenWatcher(ctx);
       }},
  };
  return entries;
}

// The payload types have to match what WebHost hands over: two local files dragged in give type
// "enter" with count 2, and Ctrl+Shift with a side button gives mods 2 + 4 = 6.
Contract applicationContract() {
  return {
      "app",
      {{"FileDrag",
        R"({ type: "enter"; count: number } | { type: "drop"; paths: string[] } | { type: "leave" })"}},
      // Never answers: the process ends.
      {{"quit_app",
        {},
        RunsOn::Main,
        "never",
        {},
        [](const Json&) { return CommandResult::noReply(); }}},
      {
          // Files dragged over the island from another application.
          {"file-drag", "FileDrag"},
          // The tray's Settings.
          {"open-settings", "null"},
          // A side button of the mouse pressed on the island (the page cannot tell which).
          {"side-button", "{ button: 8 | 9; mods: number }"},
      }};
}

std::vector<Contract> allContracts() {
  std::vector<Contract> all{applicationContract()};
  for (const ServiceEntry& e : serviceEntries()) {
    // The fullscreen watcher's entry has a null contract, which must not be called.
    if (e.contract) all.push_back(e.contract());
  }
  return all;
}

}  // namespace vorlin
