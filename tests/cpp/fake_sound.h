#pragma once

#include <algorithm>
#include <filesystem>
#include <map>

#include "mic/sound_system.h"

namespace vorlin::mic::testing {

// A sound system in memory: sources with their mute, a default, the apps recording.
class FakeSound : public SoundSystem {
 public:
  struct Mic {
    std::string id, name;
    bool muted = false;
    bool leaks = false;     // keeps sounding when muted
    uint64_t instance = 0;  // its coming: a replug makes it another
  };
  std::vector<Mic> mics;
  std::string defaultId;
  std::vector<std::string> apps;
  bool up = true;
  std::vector<std::pair<std::string, bool>> setCalls;
  std::function<void()> beforeSet;  // lets a test look at the world at the moment of a mute
  // Called as each leak check listens, with the microphone's id: a test changes the world there.
  std::function<void(const std::string&)> whileListening;
  bool appeared = false;  // the server said a microphone appeared; cleared by the next listing
  std::vector<std::string> listenedTo;

  // Unplugged and plugged back under the same name: it comes back unmuted, a new coming.
  void replug(const std::string& id) {
    if (Mic* m = find(id)) {
      m->muted = false;
      m->instance = ++comings_;
      appeared = true;
    }
  }
  void plug(Mic m) {
    m.instance = ++comings_;
    mics.push_back(std::move(m));
    appeared = true;
  }

  Mic* find(const std::string& id) {
    auto it = std::find_if(mics.begin(), mics.end(), [&](const Mic& m) { return m.id == id; });
    return it == mics.end() ? nullptr : &*it;
  }
  bool reachable() override { return up; }
  // Each time the server is up after being down counts as a new connection.
  uint64_t connection() override {
    if (up && !wasUp_) ++connections_;
    wasUp_ = up;
    return connections_;
  }
  std::vector<Source> sources() override {
    std::vector<Source> out;
    appeared = false;
    if (up)
      for (const auto& m : mics) out.push_back({m.id, m.name, m.muted, m.instance});
    return out;
  }
  bool appearancePending() override { return appeared; }
  std::optional<std::string> defaultSource() override {
    if (!up || !find(defaultId)) return std::nullopt;
    return defaultId;
  }
  std::optional<bool> muted(const std::string& id) override {
    Mic* m = up ? find(id) : nullptr;
    return m ? std::optional<bool>(m->muted) : std::nullopt;
  }
  bool setMuted(const std::string& id, bool muted) override {
    if (beforeSet) beforeSet();
    setCalls.emplace_back(id, muted);
    Mic* m = up ? find(id) : nullptr;
    if (m) m->muted = muted;
    return m != nullptr;
  }
  std::vector<std::string> recordingApps() override {
    return up ? apps : std::vector<std::string>{};
  }
  bool soundsWhileMuted(const std::string& id, const std::function<bool()>& stop) override {
    listenedTo.push_back(id);
    if (whileListening) whileListening(id);
    if (stop()) return false;
    Mic* m = find(id);
    return m && m->leaks;
  }
  bool wait(std::chrono::milliseconds, const std::function<bool()>&) override { return false; }

  void wake() override {}

 private:
  bool wasUp_ = true;
  uint64_t connections_ = 0;
  uint64_t comings_ = 100;
};

}  // namespace vorlin::mic::testing
