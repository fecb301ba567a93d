#pragma once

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
#include "voice/speech_seams.h"

namespace vorlin::voice {

struct RecognizerOptions {
  std::string modelDir = "/usr/share/pocketsphinx/model/en-us";
  std::string espeak = "espeak-ng";  // pronounces the words the dictionary lacks
  // Silence that ends an utterance, in 10 ms frames: the latency of a match.
  int postSpeechFrames = 35;
};

struct Decoders;

// Listens for the sentences of one script: a grammar decoder that says which sentence, and a
// free phone loop over the same audio that says how well the speech fits it. Owned and used by
// one thread at a time.
class Recognizer final : public SentenceRecognizer {
 public:
  // Builds the dictionary, the grammar and both decoders; `cancelled` is asked between steps
  // (an answer of true ends the build with an empty error).
  static Result<std::unique_ptr<Recognizer>> build(std::vector<std::string> sentences,
                                                   const RecognizerOptions& options,
                                                   const std::function<bool()>& cancelled);
  ~Recognizer() override;
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;

  // Takes 16 kHz mono samples; when they end an utterance, what it was heard as.
  std::optional<Heard> feed(std::span<const int16_t> samples, int current) override;
  // Starts a new utterance, dropping one under way.
  void restart() override;
  const std::vector<std::string>& sentences() const override { return sentences_; }
  const Grammar& grammar() const { return grammar_; }

 private:
  Recognizer() = default;
  std::optional<Heard> endUtterance(int current);

  std::vector<std::string> sentences_;
  Grammar grammar_;
  std::unique_ptr<Decoders> d_;
  bool open_ = false;  // an utterance is under way in both decoders
  bool inSpeech_ = false;
  uint64_t uttSamples_ = 0;
  // Until speech has moved the cepstral mean to this microphone's: the sound since the last
  // utterance ended, to be heard again once it has.
  bool calibrated_ = false;
  std::vector<int16_t> firstUtterance_;
  int lastFrames_ = 0;      // speech frames of the utterance that ended last
  bool lastWords_ = false;  // and whether the grammar heard words in it
};

}  // namespace vorlin::voice
