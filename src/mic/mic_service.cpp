#include "mic/mic_service.h"

#include <glib.h>

#include <atomic>
#include <exception>

#include "base/log.h"
#include "mic/guard.h"
#include "mic/linux/pulse_sound.h"
#include "mic/marker.h"
#include "mic/mic_worker.h"

namespace vorlin::mic {
namespace {

constexpr const char* kClientName = "Vorlin";

// For the fatal-error hook, which has no service to ask. Written once, before the hook exists.
std::filesystem::path gMarker;

// Puts back the microphones the marker lists, if there is one. Without a marker the sound server
// is not asked at all (the start does not wait for it).
bool restoreMicrophones(const std::filesystem::path& marker) {
  std::error_code ec;
  if (!std::filesystem::exists(marker, ec)) return false;
  auto sound = connectPulse(kClientName);
  return restoreFromMarker(marker, *sound);
}

class MicService final : public Service, shortcuts::ShortcutListener {
 public:
  MicService(const ServiceContext& ctx, shortcuts::Shortcuts& shortcuts)
      : events_(ctx.events),
        shortcuts_(shortcuts),
        marker_(ctx.dataFolder / "mic-guard.json"),
        executable_(ctx.executable) {
    // Microphones left muted by a run that died, and the guard's note that it put them back.
    bool restoredAfterCrash = restoreMicrophones(marker_);
    std::error_code ec;
    if (std::filesystem::remove(ctx.dataFolder / "mic-restored.json", ec)) {
      restoredAfterCrash = true;
    }
    // An unrecoverable error anywhere first puts the microphones back; the guard covers the
    // rest (a crash by signal, where a restore could not run safely).
    gMarker = marker_;
    static std::terminate_handler previous = std::set_terminate([] {
      restoreMicrophones(gMarker);
      if (previous) previous();
      std::abort();
    });

    MicHooks hooks{[this](const Json& s) { events_.emit("mic", s); },
                   [this] { return shortcuts_.status(shortcuts::Shortcuts::kMute); },
                   [this] { launchGuardOnce(); },
                   [this](const std::string& error) {
                     events_.emit("mic-marker-failed", Json{{"error", error}});
                   },
                   [this] { return shortcuts_.status(shortcuts::Shortcuts::kTalk); },
                   [this] { events_.emit("mic-talk-refused"); }};
    worker_ = std::make_unique<MicWorker>([] { return connectPulse(kClientName); }, marker_,
                                          restoredAfterCrash, std::move(hooks));
    installCommands(ctx.commands);
    worker_->start();
    shortcuts_.subscribe(this);
  }

  ~MicService() override {
    shortcuts_.unsubscribe(this);
    worker_.reset();
    // Microphones still muted by us go back; the guard then finds nothing to do.
    restoreMicrophones(marker_);
  }

 private:
  // The worker runs as long as the service does; what it refuses (never, before it stops) has no
  // one to be told.
  void pressed(int slot) override {
    if (slot == shortcuts::Shortcuts::kMute) (void)worker_->send({MicCommand::Toggle});
    if (slot == shortcuts::Shortcuts::kTalk) (void)worker_->send({MicCommand::TalkDown});
  }
  void released(int slot) override {
    if (slot == shortcuts::Shortcuts::kTalk) (void)worker_->send({MicCommand::TalkUp});
  }
  void registered() override { (void)worker_->send({MicCommand::Refresh}); }

  void installCommands(CommandTable& d) {
    d.setHandler("mic_status",
                 [this](const Json&) { return CommandResult::value(worker_->status()); });
    auto send = [this](MicCommand c) {
      Status sent = worker_->send(c);
      return sent ? CommandResult::value() : CommandResult::error(sent.error());
    };
    d.setHandler("mic_set", [send](const Json& a) {
      return send({MicCommand::SetMuted, a["muted"].get<bool>()});
    });
    d.setHandler("mic_toggle", [send](const Json&) { return send({MicCommand::Toggle}); });
    d.setHandler("mic_set_all_devices", [send](const Json& a) {
      return send({MicCommand::SetAllDevices, a["all"].get<bool>()});
    });
  }

  // Mic worker thread, before the first mute of the run.
  void launchGuardOnce() {
    if (guardStarted_.exchange(true)) return;
    auto pid = launchGuard(executable_, marker_);
    if (!pid) {
      guardStarted_ = false;
      logWarning("the mic guard could not be started");
      return;
    }
    // The main loop reaps it if it ever ends before us, so that it never lingers as a zombie.
    GChildWatchFunc reap = [](GPid p, gint, gpointer) noexcept { g_spawn_close_pid(p); };
    g_child_watch_add(*pid, reap, nullptr);
  }

  const Events& events_;
  shortcuts::Shortcuts& shortcuts_;
  const std::filesystem::path marker_;
  const std::filesystem::path executable_;
  std::atomic<bool> guardStarted_{false};
  std::unique_ptr<MicWorker> worker_;
};

}  // namespace

std::unique_ptr<Service> startMicrophones(const ServiceContext& ctx,
                                          shortcuts::Shortcuts& shortcuts) {
  return std::make_unique<MicService>(ctx, shortcuts);
}

}  // namespace vorlin::mic
