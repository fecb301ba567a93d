/*
 * Declares voice sync's commands and its event. Both commands return null; what follows a start
 * arrives later as "notes-voice" events, in which fields that a kind does not use are null.
 */
#include "voice/contract.h"

namespace vorlin::voice {

Contract contract() {
  const auto notReady = BeforeReady::notReady("voice not ready");
  return {"voice",
          {{"VoiceEvent", R"({
  kind: "listening" | "match" | "stopped" | "error";
  index: number | null;
  confidence: "high" | "medium" | "low" | null;
  message: string | null;
  language: string | null;
})"}},
          {
              {"notes_voice_start",
               {{"sentences", ArgType::StringList}},
               RunsOn::Main,
               "null",
               notReady},
              {"notes_voice_stop", {}, RunsOn::Main, "null", notReady},
          },
          {{"notes-voice", "VoiceEvent"}}};
}

}  // namespace vorlin::voice
