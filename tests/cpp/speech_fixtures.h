#pragma once
// Speech for voice sync's tests and benchmark: espeak-ng's voice as 16 kHz mono samples, a
// microphone of the test sound server that plays them at a real one's pace, and the system's
// licence texts as long scripts.

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process.h"

namespace vorlin::testing {

// What espeak-ng says in `voice` at `speed` words a minute; empty when it could not.
inline std::string speech(const std::string& text, const std::string& voice = "en-us",
                          const std::string& speed = "150", const std::string& pitch = "50") {
  auto r =
      run({"/bin/sh", "-c",
           "espeak-ng -v \"$1\" -s \"$2\" -p \"$3\" --stdout \"$4\" | sox -V1 -t wav - -r 16000 "
           "-c 1 -b 16 -e signed -t raw -",
           "sh", voice, speed, pitch, text},
          {});
  return r.exitCode == 0 ? r.out : std::string();
}

// Pink noise at `volume` for `seconds`, as 16 kHz mono samples: a room before anyone speaks.
// The same in every run (sox's fixed seed), so that what the recogniser makes of it is too.
inline std::string roomNoise(double seconds, double volume = 0.004) {
  auto r = run({"/bin/sh", "-c",
                "sox -R -V1 -n -r 16000 -c 1 -b 16 -e signed -t raw - synth \"$1\" pinknoise vol "
                "\"$2\"",
                "sh", std::to_string(seconds), std::to_string(volume)},
               {});
  return r.exitCode == 0 ? r.out : std::string();
}

// The sentences of the system's licence texts: long and plain.
inline std::vector<std::string> licenceSentences(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& name : names) {
    std::ifstream in("/usr/share/common-licenses/" + name);
    std::stringstream text;
    text << in.rdbuf();
    std::string s;
    for (char c : text.str()) {
      s += c == '\n' ? ' ' : c;
      if (c == '.' && s.size() > 40) {
        out.push_back(s);
        s.clear();
      }
    }
  }
  return out;
}

// A pipe microphone of the test sound server that plays what it is given, and silence in
// between, in 20 ms steps like a real one.
class SpeakingMicrophone {
 public:
  using Clock = std::chrono::steady_clock;

  // `fifo`: where the server's module makes its pipe.
  explicit SpeakingMicrophone(const std::filesystem::path& fifo) : fifo_(fifo) {
    static int count = 0;
    name_ = "mic_speech_" + std::to_string(getpid()) + "_" + std::to_string(++count);
    auto r = run({"/usr/bin/pactl", "load-module", "module-pipe-source", "source_name=" + name_,
                  "file=" + fifo_.string(), "format=s16le", "rate=16000", "channels=1"},
                 {});
    if (r.exitCode == 0) module_ = r.out;
    while (!module_.empty() && module_.back() == '\n') module_.pop_back();
    // Read and write: opening never waits for the server's end; while nobody records, the
    // server reads nothing and what does not fit is dropped, as a microphone's sound is.
    if (!module_.empty()) fd_ = open(fifo_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    writer_ = std::thread([this] { pace(); });
  }
  ~SpeakingMicrophone() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    writer_.join();
    if (fd_ >= 0) close(fd_);
    if (!module_.empty()) (void)run({"/usr/bin/pactl", "unload-module", module_}, {});
  }
  // The server took the microphone and its pipe is open for writing.
  bool ready() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }

  void say(const std::string& samples) {
    std::lock_guard lock(mutex_);
    queue_ += samples;
  }
  void waitQuiet() {
    std::unique_lock lock(mutex_);
    wrote_.wait(lock, [this] { return queue_.empty() || done_; });
  }
  // Plays the samples; answers when the last loud one of them was written.
  Clock::time_point sayAndWait(const std::string& samples) {
    size_t last = 0;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
      int16_t v;
      std::memcpy(&v, samples.data() + i, 2);
      if (std::abs(v) > 300) last = i + 2;
    }
    std::unique_lock lock(mutex_);
    watch_ = written_ + queue_.size() + last;
    loudEnd_.reset();
    queue_ += samples;
    wrote_.wait(lock, [this] { return loudEnd_.has_value() || done_; });
    return loudEnd_.value_or(Clock::now());
  }

 private:
  void pace() {
    auto next = Clock::now();
    std::string chunk;
    while (fd_ >= 0) {
      {
        std::lock_guard lock(mutex_);
        if (done_) break;
        size_t n = std::min<size_t>(640, queue_.size());
        chunk = queue_.substr(0, n);
        queue_.erase(0, n);
        written_ += n;
        if (watch_ && written_ >= *watch_) {
          loudEnd_ = Clock::now();
          watch_.reset();
        }
      }
      wrote_.notify_all();
      chunk.resize(640, '\0');
      if (write(fd_, chunk.data(), chunk.size()) < 0 && errno != EAGAIN) break;
      next += std::chrono::milliseconds(20);
      std::this_thread::sleep_until(next);
    }
    std::lock_guard lock(mutex_);
    done_ = true;
    wrote_.notify_all();
  }

  std::filesystem::path fifo_;
  std::string name_;
  std::string module_;
  std::mutex mutex_;
  std::condition_variable wrote_;
  std::string queue_;
  uint64_t written_ = 0;           // bytes taken from the queue so far
  std::optional<uint64_t> watch_;  // the byte count at which the loud part ends
  std::optional<Clock::time_point> loudEnd_;
  int fd_ = -1;
  bool done_ = false;
  std::thread writer_;
};

}  // namespace vorlin::testing
