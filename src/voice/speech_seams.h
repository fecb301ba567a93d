#pragma once

#include <pulse/mainloop-api.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "voice/grammar.h"
#include "voice/phrases.h"

// The voice worker's seams: where its sound comes from, and what hears the script's sentences in
// it. On Linux a PulseAudio record stream and PocketSphinx; the unit tests give fakes.
namespace vorlin::voice {

// One utterance the grammar accepted.
struct Heard {
  PhraseTag tag;
  Band band;
  double score;  // per frame, against the phone loop
  std::string hypothesis;
};

class SentenceRecognizer {
 public:
  virtual ~SentenceRecognizer() = default;
  // Takes 16 kHz mono samples; when they end an utterance, what it was heard as.
  virtual std::optional<Heard> feed(std::span<const int16_t> samples, int current) = 0;
  // Starts a new utterance, dropping one under way.
  virtual void restart() = 0;
  virtual const std::vector<std::string>& sentences() const = 0;
};

// Builds the recognizer of a script on the worker's build thread; `cancelled` is asked between
// steps (true ends the build with an empty error).
using RecognizerBuilder = std::function<Result<std::unique_ptr<SentenceRecognizer>>(
    std::vector<std::string> sentences, const std::function<bool()>& cancelled)>;

struct CaptureHooks {
  std::function<void()> ready;  // samples start to flow
  std::function<void(std::span<const int16_t>)> samples;
  std::function<void(const std::string&)> failed;  // the server's words for it
};

// A recording under way; it ends when it goes.
class SpeechCapture {
 public:
  virtual ~SpeechCapture() = default;
  // Why it could not even start (no hook is called then); empty when it is under way.
  virtual const std::string& startError() const = 0;
};

// Starts a recording of `source` ("" for the default microphone) run on the worker's PulseAudio
// main loop: every hook is called from that loop's dispatch.
using CaptureOpener = std::function<std::unique_ptr<SpeechCapture>(
    pa_mainloop_api* loop, const std::string& source, CaptureHooks hooks)>;

}  // namespace vorlin::voice
