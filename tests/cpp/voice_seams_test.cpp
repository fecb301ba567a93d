// The voice worker over fakes below its seams: no sound server and no PocketSphinx. A recording
// that hands over a few samples on the worker's own loop, and a recognizer that hears what the
// test says it hears.
#include <gtest/gtest.h>

#include <chrono>

#include "voice/linux/voice_worker.h"
#include "voice_events.h"

namespace vorlin::voice {
namespace {

using namespace std::chrono_literals;

// A generous bound for the next event; the fakes answer at once.
struct EventLog : testing::VoiceEvents {
  Json next() { return VoiceEvents::next(20s); }
};

// Starts at once, or not at all; its samples come from a deferred event of the worker's loop.
class FakeCapture final : public SpeechCapture {
 public:
  FakeCapture(pa_mainloop_api* api, CaptureHooks hooks, std::string error)
      : api_(api), hooks_(std::move(hooks)), error_(std::move(error)) {
    if (!error_.empty()) return;
    deferred_ = api_->defer_new(
        api_,
        [](pa_mainloop_api* a, pa_defer_event* e, void* self) noexcept {
          a->defer_enable(e, 0);
          auto* c = static_cast<FakeCapture*>(self);
          c->hooks_.ready();
          const int16_t samples[160] = {};
          c->hooks_.samples(samples);
        },
        this);
  }
  ~FakeCapture() override {
    if (deferred_) api_->defer_free(deferred_);
  }
  const std::string& startError() const override { return error_; }

 private:
  pa_mainloop_api* api_;
  CaptureHooks hooks_;
  std::string error_;
  pa_defer_event* deferred_ = nullptr;
};

class FakeRecognizer final : public SentenceRecognizer {
 public:
  FakeRecognizer(std::vector<std::string> sentences, Band band)
      : sentences_(std::move(sentences)), band_(band) {}
  std::optional<Heard> feed(std::span<const int16_t>, int current) override {
    return Heard{{current + 1, false}, band_, -1.0, sentences_[static_cast<size_t>(current + 1)]};
  }
  void restart() override {}
  const std::vector<std::string>& sentences() const override { return sentences_; }

 private:
  std::vector<std::string> sentences_;
  Band band_;
};

VoiceOptions fakes(std::string captureError, Band band = Band::High) {
  VoiceOptions o;
  o.capture = [captureError](pa_mainloop_api* api, const std::string&, CaptureHooks hooks) {
    return std::make_unique<FakeCapture>(api, std::move(hooks), captureError);
  };
  o.build = [band](std::vector<std::string> sentences,
                   const std::function<bool()>&) -> Result<std::unique_ptr<SentenceRecognizer>> {
    return std::unique_ptr<SentenceRecognizer>(std::make_unique<FakeRecognizer>(sentences, band));
  };
  return o;
}

const std::vector<std::string> kScript{"Good morning everyone.", "Let us begin."};

TEST(VoiceSeams, WhatTheRecognizerHearsIsAMatchAndAStopEndsIt) {
  EventLog heard;
  VoiceWorker worker(fakes(""), heard.sink());
  ASSERT_TRUE(worker.start(kScript).ok());
  Json e = heard.next();
  EXPECT_EQ(e["kind"], "listening") << e;
  e = heard.next();
  EXPECT_EQ(e["kind"], "match") << e;
  EXPECT_EQ(e["index"], 0);
  EXPECT_EQ(e["confidence"], "high");
  ASSERT_TRUE(worker.stop().ok());
  EXPECT_EQ(heard.next()["kind"], "stopped");
  worker.quit();
  EXPECT_EQ(worker.start(kScript).error(), "sending on a closed channel");
}

TEST(VoiceSeams, ARejectedUtteranceIsNoMatchAndARecordingThatCannotStartIsSaid) {
  {
    EventLog heard;
    VoiceWorker worker(fakes("", Band::Rejected), heard.sink());
    ASSERT_TRUE(worker.start(kScript).ok());
    EXPECT_EQ(heard.next()["kind"], "listening");
    ASSERT_TRUE(worker.stop().ok());
    EXPECT_EQ(heard.next()["kind"], "stopped") << "the rejected utterance said nothing";
  }
  EventLog heard;
  VoiceWorker worker(fakes("no such source"), heard.sink());
  ASSERT_TRUE(worker.start(kScript).ok());
  Json e = heard.next();
  EXPECT_EQ(e["kind"], "error") << e;
  EXPECT_EQ(e["message"], "could not listen to the microphone (no such source)");
}

}  // namespace
}  // namespace vorlin::voice
