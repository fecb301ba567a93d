#pragma once

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <cstdint>

#include "base/handle.h"

namespace vorlin {

using PaMainloop = Handle<pa_mainloop, pa_mainloop_free>;
// A context is disconnected before its last reference goes, or the server keeps the client.
inline void paContextRelease(pa_context* c) {
  pa_context_set_state_callback(c, nullptr, nullptr);
  pa_context_disconnect(c);
  pa_context_unref(c);
}
using PaContext = Handle<pa_context, paContextRelease>;
using PaOperation = Handle<pa_operation, pa_operation_unref>;
using PaStream = Handle<pa_stream, pa_stream_unref>;
using PaProplist = Handle<pa_proplist, pa_proplist_free>;

// Wakes a main loop from any thread through a counter of its own: the loop's own wake-up
// (pa_mainloop_wakeup) is cleared when it prepares to sleep, so one posted between the owner's
// last look at its work and the sleep was lost. Declared after the loop it watches, so that it
// goes first.
class PaLoopWake {
 public:
  explicit PaLoopWake(pa_mainloop* loop) : api_(pa_mainloop_get_api(loop)) {
    event_ = api_->io_new(
        api_, wakeup_.fd(), PA_IO_EVENT_INPUT,
        [](pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void* self) noexcept {
          static_cast<PaLoopWake*>(self)->wakeup_.drain();
        },
        this);
  }
  ~PaLoopWake() { api_->io_free(event_); }
  PaLoopWake(const PaLoopWake&) = delete;
  PaLoopWake& operator=(const PaLoopWake&) = delete;

  void wake() const { wakeup_.give(); }

 private:
  pa_mainloop_api* api_;
  Wakeup wakeup_;
  pa_io_event* event_ = nullptr;
};

}  // namespace vorlin
