/*
 * Ties the voice worker to the app's commands and events: one command caps the sentences and
 * starts the worker, another stops it, and the status of each call becomes the command's answer.
 */
#include "voice/voice_service.h"

#include "voice/linux/voice_worker.h"
#include "voice/phrases.h"

namespace vorlin::voice {
namespace {

CommandResult answer(const Status& st) {
  return st ? CommandResult::value() : CommandResult::error(st.error());
}

class VoiceService final : public Service {
 public:
  // The worker's callback holds a reference to the context's events, not a copy, so they must
  // outlive the worker.
  explicit VoiceService(const ServiceContext& ctx)
      : worker_(VoiceOptions{},
                [&events = ctx.events](const Json& e) { events.emit("notes-voice", e); }) {
    ctx.commands.setHandler("notes_voice_start", [this](const Json& a) {
      auto sentences = capSentences(a["sentences"].get<std::vector<std::string>>());
      if (sentences.empty()) return CommandResult::error("the script is empty");
      return answer(worker_.start(std::move(sentences)));
    });
    ctx.commands.setHandler("notes_voice_stop",
                            [this](const Json&) { return answer(worker_.stop()); });
  }

  void quitting() override { worker_.quit(); }

 private:
  VoiceWorker worker_;
};

}  // namespace

std::unique_ptr<Service> startVoice(const ServiceContext& ctx) {
  return std::make_unique<VoiceService>(ctx);
}

}  // namespace vorlin::voice
