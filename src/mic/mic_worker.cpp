#include "mic/mic_worker.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>

#include "base/files.h"
#include "base/log.h"

namespace vorlin::mic {

Json emptyMicStatusRecord() {
  return Json{{"hasMic", false},        {"muted", false},
              {"mutedByUs", false},     {"inUse", false},
              {"apps", Json::array()},  {"device", ""},
              {"allDevices", false},    {"hotkey", ""},
              {"hotkeyOk", false},      {"hotkeyVia", ""},
              {"hotkeyDesktop", ""},    {"talking", false},
              {"talkHotkey", ""},       {"talkHotkeyOk", false},
              {"talkHotkeyVia", ""},    {"restoredAfterCrash", false},
              {"leaky", Json::array()}, {"serverLost", false}};
}

MicCore::MicCore(SoundSystem& sound, std::filesystem::path markerPath, bool restoredAfterCrash,
                 uint32_t pid, MicHooks hooks)
    : sound_(sound),
      markerPath_(std::move(markerPath)),
      restoredAfterCrash_(restoredAfterCrash),
      pid_(pid),
      hooks_(std::move(hooks)),
      last_(emptyMicStatusRecord()) {}

namespace {

std::vector<std::pair<std::string, uint64_t>> comingsOf(const std::vector<Source>& sources) {
  std::vector<std::pair<std::string, uint64_t>> out;
  out.reserve(sources.size());
  for (const Source& s : sources) out.emplace_back(s.id, s.instance);
  return out;
}

}  // namespace

std::vector<Source> MicCore::targets() {
  std::vector<Source> all = sound_.sources();
  std::vector<Source> out;
  if (allDevices_) out = all;
  if (auto def = sound_.defaultSource()) {
    bool known = std::any_of(out.begin(), out.end(), [&](const Source& s) { return s.id == *def; });
    if (!known) {
      auto it = std::find_if(all.begin(), all.end(), [&](const Source& s) { return s.id == *def; });
      if (it != all.end()) out.push_back(*it);  // a monitor as default is no microphone
    }
  }
  return out;
}

void MicCore::mute() {
  talking_ = false;
  holding_ = true;
  auto t = targets();
  muteTargets(t);
  present_ = comingsOf(t);
  leakPending_ = true;
}

void MicCore::muteTargets(const std::vector<Source>& t) {
  for (const Source& s : t) {
    bool known = std::any_of(saved_.begin(), saved_.end(),
                             [&](const SavedDevice& d) { return d.id == s.id; });
    if (!known) saved_.push_back({s.id, sound_.muted(s.id).value_or(false)});
  }
  // On disk before any microphone is touched, so a crash from here on is always undone.
  // Without it the exit restore still works; only a crash would then leave them muted.
  if (auto written =
          writeFileAtomically(markerPath_, markerText({pid_, saved_}), Durability::Durable);
      !written) {
    logWarning("the mute marker could not be written: " + written.error());
    if (hooks_.markerFailed) hooks_.markerFailed(written.error());
  }
  for (const Source& s : t) sound_.setMuted(s.id, true);
}

void MicCore::followAppearances() {
  auto t = targets();
  // A server connected anew may have forgotten our mutes, however short its absence was.
  if (uint64_t c = sound_.connection(); c != connection_) {
    connection_ = c;
    present_.clear();
  }
  if (holding_) {
    std::vector<Source> appeared;
    for (const Source& s : t) {
      if (std::find(present_.begin(), present_.end(), std::pair{s.id, s.instance}) ==
          present_.end()) {
        appeared.push_back(s);
      }
    }
    if (!appeared.empty()) {
      muteTargets(appeared);
      leakPending_ = true;
    }
  }
  present_ = comingsOf(t);
}

void MicCore::talk(bool down) {
  if (down) {
    if (!holding_) {
      if (hooks_.talkRefused) hooks_.talkRefused();
      return;
    }
    if (talking_) return;
    talking_ = true;
    talkKeys_ = hooks_.talkStatus ? hooks_.talkStatus().label : "";
    leaky_.clear();
    for (const SavedDevice& d : saved_)
      if (!d.wasMuted) sound_.setMuted(d.id, false);
    return;
  }
  if (!talking_) return;
  talking_ = false;
  for (const SavedDevice& d : saved_) sound_.setMuted(d.id, true);
  // Only now: a check while the keys are held would hear the user.
  leakPending_ = true;
}

void MicCore::restore() {
  talking_ = false;
  leaky_.clear();
  // Without the server nothing can be put back, nor told: the island keeps holding the mute
  // (its return mutes every target again), the saved states and the marker, so that the next
  // press, the guard or the next start can.
  if (!sound_.reachable()) return;
  holding_ = false;
  leakPending_ = false;
  auto t = targets();
  for (const Source& s : t) {
    auto it = std::find_if(saved_.begin(), saved_.end(),
                           [&](const SavedDevice& d) { return d.id == s.id; });
    sound_.setMuted(s.id, it != saved_.end() && it->wasMuted);
  }
  for (const SavedDevice& d : saved_) {
    bool target = std::any_of(t.begin(), t.end(), [&](const Source& s) { return s.id == d.id; });
    if (!target) sound_.setMuted(d.id, d.wasMuted);  // stopped being a target: back by id
  }
  saved_.clear();
  std::error_code ec;
  std::filesystem::remove(markerPath_, ec);
}

void MicCore::handle(const MicCommand& c) {
  sound_.invalidate();
  switch (c.tag) {
    case MicCommand::SetMuted:
      if (c.value) {
        if (hooks_.launchGuard) hooks_.launchGuard();
        mute();
      } else {
        restore();
      }
      break;
    case MicCommand::Toggle: {
      auto def = sound_.defaultSource();
      // With no readable default (the server is switching it) a toggle while we hold
      // microphones muted must unmute them, not mute once more.
      // Held live by push to talk, they count as muted: the press ends the mute.
      bool isMuted = talking_ || (def ? sound_.muted(*def).value_or(false) : holding_);
      if (isMuted) {
        restore();
      } else {
        if (hooks_.launchGuard) hooks_.launchGuard();
        mute();
      }
      break;
    }
    case MicCommand::SetAllDevices:
      if (!holding_) {
        allDevices_ = c.value;
      } else {
        restore();
        allDevices_ = c.value;
        mute();
      }
      break;
    case MicCommand::Refresh:
      // The push-to-talk shortcut changed or stopped working while held: its release may never
      // come, so the hold ends now.
      if (talking_) {
        HotkeyStatus keys = hooks_.talkStatus ? hooks_.talkStatus() : HotkeyStatus{};
        if (!keys.ok || keys.label != talkKeys_) talk(false);
      }
      break;
    case MicCommand::TalkDown:
    case MicCommand::TalkUp:
      talk(c.tag == MicCommand::TalkDown);
      break;
  }
}

void MicCore::scanApps() {
  apps_ = sound_.recordingApps();
  std::sort(apps_.begin(), apps_.end());
  apps_.erase(std::unique(apps_.begin(), apps_.end()), apps_.end());
}

Json MicCore::status() {
  // One look at the sources serves the name and the mute of the default.
  auto def = sound_.defaultSource();
  std::string device;
  bool muted = false;
  if (def) {
    for (const Source& s : sound_.sources()) {
      if (s.id == *def) {
        device = s.name;
        muted = s.muted;
      }
    }
  }
  HotkeyStatus hk = hooks_.hotkeyStatus ? hooks_.hotkeyStatus() : HotkeyStatus{};
  HotkeyStatus talk = hooks_.talkStatus ? hooks_.talkStatus() : HotkeyStatus{};
  return Json{{"hasMic", def.has_value()},
              {"muted", muted},
              {"mutedByUs", holding_},
              {"inUse", !apps_.empty()},
              {"apps", apps_},
              {"device", device},
              {"allDevices", allDevices_},
              {"hotkey", hk.label},
              {"hotkeyOk", hk.ok},
              {"hotkeyVia", hk.via},
              {"hotkeyDesktop", hk.desktop},
              {"talking", talking_},
              {"talkHotkey", talk.label},
              {"talkHotkeyOk", talk.ok},
              {"talkHotkeyVia", talk.via},
              {"restoredAfterCrash", restoredAfterCrash_},
              {"leaky", leaky_},
              {"serverLost", !sound_.reachable()}};
}

bool MicCore::pushStatus() {
  Json now = status();
  if (now == last_) return false;
  last_ = now;
  if (hooks_.emit) hooks_.emit(now);
  return true;
}

void MicCore::leakCheck(const std::function<bool()>& stop) {
  leakPending_ = false;
  // Only what the island holds muted, and never while push to talk holds it open: it would hear
  // the user. A missing server has nothing to listen to.
  if (!holding_ || talking_ || !sound_.reachable()) return;
  auto yield = [&] { return stop() || sound_.appearancePending(); };
  std::vector<std::string> leaky;
  for (const Source& s : targets()) {
    bool sounds = !yield() && sound_.soundsWhileMuted(s.id, yield);
    if (yield()) {
      // A command comes next (a restore empties the list anyway), or a microphone to mute: the
      // check runs again afterwards.
      leakPending_ = true;
      return;
    }
    if (sounds) leaky.push_back(s.name);
  }
  leaky_ = leaky;
}

MicWorker::MicWorker(SoundFactory factory, std::filesystem::path markerPath,
                     bool restoredAfterCrash, MicHooks hooks, std::chrono::milliseconds safetyRead)
    : factory_(std::move(factory)),
      markerPath_(std::move(markerPath)),
      restoredAfterCrash_(restoredAfterCrash),
      hooks_(std::move(hooks)),
      safetyRead_(safetyRead),
      status_(emptyMicStatusRecord()) {}

MicWorker::~MicWorker() {
  stopping_ = true;
  if (SoundSystem* s = sound_.load()) s->wake();
  if (thread_.joinable()) thread_.join();
}

void MicWorker::start() {
  running_ = true;
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "vorlin-mic");
    run();
  });
}

Status MicWorker::send(MicCommand c) {
  if (!running_) return Error{"mic not ready"};
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(c);
  }
  if (SoundSystem* s = sound_.load()) s->wake();
  return {};
}

std::optional<MicCommand> MicWorker::pop() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  MicCommand c = queue_.front();
  queue_.pop_front();
  return c;
}

Json MicWorker::status() const {
  std::lock_guard lock(statusMutex_);
  return status_;
}

void MicWorker::run() {
  std::unique_ptr<SoundSystem> sound = factory_();
  sound_ = sound.get();
  MicHooks hooks = hooks_;
  hooks.emit = [this](const Json& s) {
    {
      std::lock_guard lock(statusMutex_);
      status_ = s;
    }
    if (hooks_.emit) hooks_.emit(s);
  };
  MicCore core(*sound, markerPath_, restoredAfterCrash_, static_cast<uint32_t>(::getpid()), hooks);
  auto hasWork = [this] {
    std::lock_guard lock(mutex_);
    return !queue_.empty() || stopping_;
  };
  core.scanApps();
  core.pushStatus();
  while (!stopping_) {
    // The server's notifications wake us for every change of a microphone, a recording stream
    // or the default; the safety re-read bounds what a missed one could cost.
    auto end = std::chrono::steady_clock::now() + safetyRead_;
    bool changed = false;
    std::optional<MicCommand> cmd;
    while (!(cmd = pop()) && !stopping_ && !changed) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      changed = sound->wait(left, hasWork);
    }
    if (stopping_) break;
    if (cmd) core.handle(*cmd);
    core.followAppearances();
    core.scanApps();
    core.pushStatus();
    if (core.leakCheckPending()) {
      core.leakCheck(hasWork);
      core.pushStatus();
    }
  }
  sound_ = nullptr;
}

}  // namespace vorlin::mic
