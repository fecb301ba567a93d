/*
 * Runs voice sync on two threads. Callers queue commands; the worker thread handles them on its
 * PulseAudio loop, where it also records, feeds the recognizer and emits events. The slow build of
 * a recognizer runs on the builder thread, which posts the result back as a Ready command. Each
 * Start or Stop takes a new generation number, by which an outdated build is recognised. A
 * recognizer no longer listening is kept for a while, in case the same script returns.
 */
#include "voice/linux/voice_worker.h"

#include <pthread.h>
#include <unistd.h>

#include "base/log.h"

namespace vorlin::voice {

VoiceWorker::VoiceWorker(VoiceOptions options, VoiceEmit emit)
    : options_(std::move(options)), emit_(std::move(emit)), loop_(pa_mainloop_new()) {
  if (!options_.capture) {
    options_.capture = [](pa_mainloop_api* api, const std::string& source, CaptureHooks hooks) {
      return std::make_unique<PulseCapture>(api, source, std::move(hooks));
    };
  }
  if (!options_.build) {
    options_.build =
        [o = options_.recognizer](
            std::vector<std::string> sentences,
            const std::function<bool()>& cancelled) -> Result<std::unique_ptr<SentenceRecognizer>> {
      auto r = Recognizer::build(std::move(sentences), o, cancelled);
      // An empty error must pass through unchanged: buildLoop reads it as a cancelled build and
      // drops it silently.
      if (!r) return Error{r.error()};
      return std::unique_ptr<SentenceRecognizer>(std::move(r).value());
    };
  }
  // The threads start last, because both read options_, whose defaults are filled in above.
  builder_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "vorlin-grammar");
    buildLoop();
  });
  worker_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "vorlin-voice");
    run();
  });
}

VoiceWorker::~VoiceWorker() {
  quit();
  {
    // Set under the lock so that the builder cannot check its wait condition, miss the change and
    // then sleep through the notification.
    std::lock_guard lock(buildMutex_);
    quitting_ = true;
  }
  buildWake_.notify_all();
  wake();
  worker_.join();
  builder_.join();
}

void VoiceWorker::wake() { wake_.wake(); }

void VoiceWorker::quit() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  wanted_ = UINT64_MAX;  // a build under way ends at its next step
  wake();
}

Status VoiceWorker::start(std::vector<std::string> sentences) {
  return post(Command{Command::Start, std::move(sentences), std::nullopt});
}

Status VoiceWorker::stop() { return post(Command{Command::Stop, {}, std::nullopt}); }

Status VoiceWorker::post(Command c) {
  {
    // closed_ is tested under the lock that guards the queue, so nothing can be queued after
    // quit().
    std::lock_guard lock(mutex_);
    if (closed_) return Error{"sending on a closed channel"};
    queue_.push_back(std::move(c));
  }
  wake();
  return {};
}

// Called on the worker thread only, so a slow emit_ holds up commands and recording alike.
void VoiceWorker::emit(const char* kind, Json index, Json confidence, Json message, Json language) {
  emit_(Json{{"kind", kind},
             {"index", std::move(index)},
             {"confidence", std::move(confidence)},
             {"message", std::move(message)},
             {"language", std::move(language)}});
}

void VoiceWorker::run() {
  for (;;) {
    std::deque<Command> todo;
    bool closing;
    {
      std::lock_guard lock(mutex_);
      todo.swap(queue_);
      closing = closed_ && queue_.empty();
    }
    for (auto& c : todo) handle(c);
    if (closing) break;
    if (captureBroken_) {
      // Not from inside the recording's own callback: it is released here.
      stopListening();
      recognizer_.reset();
      emit("error", nullptr, nullptr,
           "could not listen to the microphone (" + captureFailed_ + ")");
      captureBroken_ = false;
    }
    auto now = std::chrono::steady_clock::now();
    if (kept_ && now >= keptUntil_) kept_.reset();
    // -1 sleeps with no time limit. Only a kept recognizer needs a timed wake-up, so that it is
    // freed even when nothing else happens.
    int timeoutUs = -1;
    if (kept_) {
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(keptUntil_ - now).count();
      timeoutUs = static_cast<int>(std::min<int64_t>(left, INT32_MAX)) + 1000;
    }
    // Sleeps until a command, a recording fragment or the server: all come through this loop.
    pa_mainloop_prepare(loop_.get(), timeoutUs);
    pa_mainloop_poll(loop_.get());
    pa_mainloop_dispatch(loop_.get());
  }
  // The recording is tied to loop_, so it is released here, on the thread that ran the loop and
  // while the loop still exists.
  stopListening();
  recognizer_.reset();
  kept_.reset();
}

void VoiceWorker::handle(Command& c) {
  switch (c.kind) {
    case Command::Stop:
      ++generation_;
      wanted_ = generation_;
      stopListening();
      emit("stopped");
      return;
    case Command::Start: {
      ++generation_;
      wanted_ = generation_;
      // Comes before the comparison below: it moves a recognizer in use into kept_, so starting
      // the running script again reuses it instead of building anew.
      stopListening();
      current_ = -1;
      // The same script again (voice sync off and on, the notes closed and opened): its
      // recognizer is still here.
      if (kept_ && kept_->sentences() == c.sentences) {
        recognizer_ = std::move(kept_);
        startListening();
        return;
      }
      kept_.reset();
      {
        std::lock_guard lock(buildMutex_);
        // Replaces a job the builder has not yet taken, so of several quick starts only the latest
        // script is built.
        job_.emplace(generation_, std::move(c.sentences));
      }
      buildWake_.notify_one();
      return;
    }
    case Command::Ready: {
      if (!c.built) return;
      Built& b = *c.built;
      // For example, Start takes generation 1 and Stop then takes 2: a build for 1 that finished
      // too late to be cancelled arrives here and must not begin listening.
      if (b.generation != generation_) {
        // Stopped or replaced while it was built: kept in case the same script comes back.
        if (b.recognizer.ok()) {
          kept_ = std::move(b.recognizer).value();
          keptUntil_ = std::chrono::steady_clock::now() + options_.keep;
        }
        return;
      }
      if (!b.recognizer.ok()) {
        const std::string& why = b.recognizer.error();
        emit("error", nullptr, nullptr, why.empty() ? Json(nullptr) : Json(why));
        return;
      }
      recognizer_ = std::move(b.recognizer).value();
      startListening();
      return;
    }
  }
}

void VoiceWorker::startListening() {
  // A reused recognizer may still hold part of an utterance from its last recording.
  recognizer_->restart();
  captureFailed_.clear();
  captureBroken_ = false;
  CaptureHooks hooks;
  hooks.ready = [this] { emit("listening", nullptr, nullptr, nullptr, "en-US"); };
  hooks.samples = [this](std::span<const int16_t> samples) {
    if (!recognizer_) return;
    auto heard = recognizer_->feed(samples, current_);
    if (!heard) return;
    logDebug("voice: \"" + heard->hypothesis + "\" is sentence " +
             std::to_string(heard->tag.index) + " (" + bandName(heard->band) + ", " +
             std::to_string(heard->score) + ")");
    // A rejected phrase leaves current_ alone, so a bad guess does not shift the point from which
    // lookUp prefers the next sentence.
    if (heard->band == Band::Rejected) return;
    current_ = heard->tag.index;
    emit("match", heard->tag.index, bandName(heard->band));
  };
  hooks.failed = [this](const std::string& why) {
    captureFailed_ = why;
    captureBroken_ = true;
  };
  capture_ = options_.capture(pa_mainloop_get_api(loop_.get()), options_.source, std::move(hooks));
  if (!capture_->startError().empty()) {
    std::string why = capture_->startError();
    capture_.reset();
    recognizer_.reset();
    emit("error", nullptr, nullptr, "could not listen to the microphone (" + why + ")");
  }
}

void VoiceWorker::stopListening() {
  // The recording goes first, so no more samples arrive once the recognizer has moved to kept_.
  capture_.reset();
  if (recognizer_) {
    kept_ = std::move(recognizer_);
    keptUntil_ = std::chrono::steady_clock::now() + options_.keep;
  }
}

void VoiceWorker::buildLoop() {
  for (;;) {
    std::pair<uint64_t, std::vector<std::string>> job;
    {
      std::unique_lock lock(buildMutex_);
      buildWake_.wait(lock, [this] { return quitting_ || job_.has_value(); });
      if (quitting_) return;
      if (!job_) continue;
      // Taken out under the lock but built without it, so the worker can queue a newer script
      // while this build runs.
      job = std::move(*job_);
      job_.reset();
    }
    const uint64_t generation = job.first;
    auto built = options_.build(std::move(job.second), [this, generation] {
      return quitting_.load() || wanted_.load() != generation;
    });
    // A build that was given up on is simply dropped.
    if (!built.ok() && built.error().empty()) continue;
    // Refused only once the worker quits, when no one waits for the script any more.
    (void)post(Command{Command::Ready, {}, Built{generation, std::move(built)}});
  }
}

}  // namespace vorlin::voice
