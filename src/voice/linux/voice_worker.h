#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/handle.h"
#include "base/json.h"
#include "base/pulse_handles.h"
#include "base/result.h"
#include "voice/linux/pulse_capture.h"
#include "voice/linux/sphinx_recognizer.h"

namespace vorlin::voice {

struct VoiceOptions {
  RecognizerOptions recognizer;
  std::string source;  // "" for the default microphone
  // The seams: PulseAudio and PocketSphinx (with `recognizer`) when empty.
  CaptureOpener capture = {};
  RecognizerBuilder build = {};
  // How long a script's recognizer is kept after Stop, for a quick start again.
  std::chrono::milliseconds keep = std::chrono::minutes(2);
};

// The "notes-voice" events, made on the worker's threads.
using VoiceEmit = std::function<void(const Json&)>;

// Listens to the microphone for the sentences of a script. One thread owns the recording and the
// recognizer and handles commands in order; grammars are built on a second thread, so that a
// Stop is answered while a long script is still being prepared.
class VoiceWorker {
 public:
  VoiceWorker(VoiceOptions options, VoiceEmit emit);
  ~VoiceWorker();
  VoiceWorker(const VoiceWorker&) = delete;
  VoiceWorker& operator=(const VoiceWorker&) = delete;

  Status start(std::vector<std::string> sentences);
  Status stop();
  // Closes the queue: later commands answer "sending on a closed channel".
  void quit();

 private:
  struct Built {
    uint64_t generation;
    Result<std::unique_ptr<SentenceRecognizer>> recognizer;
  };
  struct Command {
    enum Kind : std::uint8_t { Start, Stop, Ready } kind;
    std::vector<std::string> sentences;
    std::optional<Built> built;
  };

  Status post(Command c);
  void wake();
  void run();
  void handle(Command& c);
  void startListening();
  void stopListening();
  void emit(const char* kind, Json index = nullptr, Json confidence = nullptr,
            Json message = nullptr, Json language = nullptr);
  void buildLoop();

  VoiceOptions options_;  // its seams filled in by the constructor
  const VoiceEmit emit_;
  PaMainloop loop_;
  PaLoopWake wake_{loop_.get()};  // commands' wake-up; joined threads leave before it goes

  std::mutex mutex_;  // the command queue and `closed_`
  std::deque<Command> queue_;
  bool closed_ = false;

  // Owned by the worker thread.
  uint64_t generation_ = 0;  // of the latest Start or Stop: an older build is not used
  std::unique_ptr<SentenceRecognizer> recognizer_;
  std::unique_ptr<SentenceRecognizer> kept_;  // the last script's, after a Stop
  std::chrono::steady_clock::time_point keptUntil_{};
  std::unique_ptr<SpeechCapture> capture_;
  std::string captureFailed_;
  bool captureBroken_ = false;
  int current_ = -1;

  // The build thread's one job: the latest script to prepare.
  std::mutex buildMutex_;
  std::condition_variable buildWake_;
  std::optional<std::pair<uint64_t, std::vector<std::string>>> job_;
  std::atomic<uint64_t> wanted_{0};
  std::atomic<bool> quitting_{false};

  std::thread builder_;
  std::thread worker_;
};

}  // namespace vorlin::voice
