/*
 * Connects the media worker to the application: it answers the two commands and forwards each
 * record as the "media" event. Success for "media_command" means only that the command was queued.
 */
#include "media/media_service.h"

#include "media/linux/mpris_worker.h"

namespace vorlin::media {
namespace {

class MediaService final : public Service {
 public:
  explicit MediaService(const ServiceContext& ctx)
      : worker_("",
                MprisHooks{[&events = ctx.events](const Json& r) { events.emit("media", r); }}) {
    ctx.commands.setHandler(
        "media_current", [this](const Json&) { return CommandResult::value(worker_.current()); });
    ctx.commands.setHandler("media_command", [this](const Json& a) {
      auto cmd = parseCommand(a["cmd"].get_ref<const std::string&>());
      if (!cmd) return CommandResult::error("unknown command");
      worker_.command(*cmd);
      return CommandResult::value();
    });
  }

 private:
  MprisWorker worker_;
};

}  // namespace

std::unique_ptr<Service> startMedia(const ServiceContext& ctx) {
  return std::make_unique<MediaService>(ctx);
}

}  // namespace vorlin::media
