#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "voice/linux/voice_worker.h"

namespace vorlin::testing {

// The "notes-voice" events as they come.
class VoiceEvents {
 public:
  voice::VoiceEmit sink() {
    return [this](const Json& e) {
      std::lock_guard lock(mutex_);
      events_.push_back(e);
      cv_.notify_all();
    };
  }
  // The next event (of any kind) within `wait`; null when none came.
  Json next(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, wait, [this] { return !events_.empty(); })) return nullptr;
    Json e = events_.front();
    events_.pop_front();
    return e;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Json> events_;
};

}  // namespace vorlin::testing
