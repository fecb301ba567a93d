/*
 * Answers the media commands from a players object and passes each record it emits on as a "media"
 * event. A successful "media_command" only means the command was handed over; its effect arrives
 * later as an event.
 */
#include "media/media_service.h"

#include "media/linux/mpris_worker.h"

namespace vorlin::media {
namespace {

class MediaService final : public Service {
 public:
  // The callback keeps a reference to ctx.events and runs on the players' own thread, so the event
  // sink must outlive players_.
  MediaService(const ServiceContext& ctx, const MediaPlayersFactory& players)
      : players_(players([&events = ctx.events](const Json& r) { events.emit("media", r); })) {
    ctx.commands.setHandler(
        "media_current", [this](const Json&) { return CommandResult::value(players_->current()); });
    ctx.commands.setHandler("media_command", [this](const Json& a) {
      auto cmd = parseCommand(a["cmd"].get_ref<const std::string&>());
      if (!cmd) return CommandResult::error("unknown command");
      players_->command(*cmd);
      return CommandResult::value();
    });
  }

 private:
  std::unique_ptr<MediaPlayers> players_;
};

}  // namespace

std::unique_ptr<Service> startMedia(const ServiceContext& ctx, const MediaPlayersFactory& players) {
  return std::make_unique<MediaService>(ctx, players);
}

std::unique_ptr<Service> startMedia(const ServiceContext& ctx) {
  return startMedia(ctx, [](std::function<void(const Json&)> emit) {
    return std::make_unique<MprisWorker>("", MprisHooks{std::move(emit)});
  });
}

}  // namespace vorlin::media
