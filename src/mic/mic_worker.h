#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "mic/marker.h"
#include "mic/sound_system.h"
#include "shortcuts/shortcuts.h"

namespace vorlin::mic {

using shortcuts::HotkeyStatus;

struct MicCommand {
  // TalkDown, TalkUp: the push-to-talk keys went down, up.
  enum Tag : std::uint8_t { SetMuted, Toggle, SetAllDevices, Refresh, TalkDown, TalkUp } tag;
  bool value = false;
};

// What the service needs from the rest of the application.
struct MicHooks {
  std::function<void(const Json&)> emit;       // "mic" with the new status
  std::function<HotkeyStatus()> hotkeyStatus;  // the mute shortcut's registration
  std::function<void()> launchGuard;           // once per run, before the first mute
  // The marker could not be written (the error's text): the microphones are muted all the same,
  // and the exit restores them, but a crash now would leave them muted.
  std::function<void(const std::string&)> markerFailed;
  std::function<HotkeyStatus()> talkStatus = {};  // the push-to-talk shortcut's registration
  // Push to talk was pressed while the island holds no microphone muted: it did nothing.
  std::function<void()> talkRefused = {};
};

// The mute bookkeeping: which microphones we muted and how they were, the crash marker, the
// status. No threads: the worker drives it, tests call it directly.
class MicCore {
 public:
  MicCore(SoundSystem& sound, std::filesystem::path markerPath, bool restoredAfterCrash,
          uint32_t pid, MicHooks hooks);

  void handle(const MicCommand& c);
  void mute();
  void restore();
  // Push to talk: while it is held, the microphones the island holds muted (those that were on
  // before it muted them) are live; the saved states and the marker stay as they are, so that a
  // crash meanwhile puts them back as they were before the mute.
  void talk(bool down);
  // While we hold the microphones muted, one that appears (plugged in, back under the name of
  // one that just left, or back after the sound server restarted) is muted too, its state from
  // before the mute kept for the restore. One the user unmuted meanwhile is left alone. Called on
  // every look at the world.
  void followAppearances();
  void scanApps();
  Json status();
  // Emits "mic" when the status differs from the last one emitted; answers whether it did.
  bool pushStatus();
  bool leakCheckPending() const { return leakPending_; }
  // Listens to each target for a moment. A command arriving meanwhile (`stop`) ends the check
  // at once, so that an unmute never waits for it; so does a microphone appearing, which must be
  // muted first: the check is then due again.
  void leakCheck(const std::function<bool()>& stop = [] { return false; });

  const std::vector<SavedDevice>& saved() const { return saved_; }

 private:
  std::vector<Source> targets();
  void muteTargets(const std::vector<Source>& t);

  SoundSystem& sound_;
  std::filesystem::path markerPath_;
  bool restoredAfterCrash_;
  uint32_t pid_;
  MicHooks hooks_;
  bool allDevices_ = true;
  bool leakPending_ = false;
  bool talking_ = false;
  std::string talkKeys_;  // the push-to-talk shortcut that started the hold
  // The island holds the microphones muted (also while the server is away and nothing can be
  // read); `saved_` may outlive it until the states are put back.
  bool holding_ = false;
  std::vector<SavedDevice> saved_;
  // The targets at the last look, each with its coming (Source::instance).
  std::vector<std::pair<std::string, uint64_t>> present_;
  uint64_t connection_ = 0;  // the sound system's connection at the last look
  std::vector<std::string> leaky_;
  std::vector<std::string> apps_;
  Json last_;
};

// The status before the first reading: every flag false, both lists empty, both texts "".
Json emptyMicStatusRecord();

// The thread that owns the sound-system connection and runs MicCore: commands are queued to it;
// between them it sleeps until the server reports a change, and looks again at the latest after
// kSafetyRead.
class MicWorker {
 public:
  using SoundFactory = std::function<std::unique_ptr<SoundSystem>()>;
  static constexpr std::chrono::milliseconds kSafetyRead{10'000};

  // `safetyRead` is longer only in tests, which show that a change is followed without it.
  MicWorker(SoundFactory factory, std::filesystem::path markerPath, bool restoredAfterCrash,
            MicHooks hooks, std::chrono::milliseconds safetyRead = kSafetyRead);
  ~MicWorker();

  void start();
  // Queues a command; the error text when there is no worker to take it.
  Status send(MicCommand c);
  // The status last emitted; the empty status before the first.
  Json status() const;

 private:
  void run();
  std::optional<MicCommand> pop();

  SoundFactory factory_;
  std::filesystem::path markerPath_;
  bool restoredAfterCrash_;
  MicHooks hooks_;
  std::chrono::milliseconds safetyRead_;

  mutable std::mutex mutex_;
  std::deque<MicCommand> queue_;
  std::atomic<SoundSystem*> sound_{nullptr};
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  mutable std::mutex statusMutex_;
  Json status_;
  std::thread thread_;
};

}  // namespace vorlin::mic
