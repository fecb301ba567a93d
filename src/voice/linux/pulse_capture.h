#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/pulse_handles.h"
#include "voice/speech_seams.h"

namespace vorlin::voice {

// A recording of 16 kHz mono samples from one source ("" for the default microphone), run on
// its owner's PulseAudio main loop: every callback comes from that loop's dispatch.
class PulseCapture final : public SpeechCapture {
 public:
  using Hooks = CaptureHooks;
  PulseCapture(pa_mainloop_api* api, const std::string& source, Hooks hooks);
  ~PulseCapture() override;
  PulseCapture(const PulseCapture&) = delete;
  PulseCapture& operator=(const PulseCapture&) = delete;
  // Why it could not even start (no hook is called then); empty when it is under way.
  const std::string& startError() const override { return startError_; }

 private:
  void fail(const char* why);
  void openStream();
  void read();

  Hooks hooks_;
  std::string source_;
  PaContext ctx_;
  PaStream stream_;
  bool failed_ = false;
  std::string startError_;
  std::string odd_;  // a sample cut in two by the server's fragments
};

}  // namespace vorlin::voice
