/*
 * Records 16 kHz mono audio from PulseAudio and hands it on as 16-bit samples. Everything after
 * the constructor is driven by callbacks from the given main loop: the context becoming ready
 * opens the stream, and arriving data triggers read(). Errors found while constructing are kept in
 * `startError_`; later ones go to the `failed` hook, once at most.
 */
#include "voice/linux/pulse_capture.h"

#include <cstring>
#include <vector>

#include "base/identity.h"

namespace vorlin::voice {

PulseCapture::PulseCapture(pa_mainloop_api* api, const std::string& source, Hooks hooks)
    : hooks_(std::move(hooks)), source_(source) {
  PaProplist props(pa_proplist_new());
  pa_proplist_sets(props.get(), PA_PROP_APPLICATION_NAME, "Vorlin voice sync");
  pa_proplist_sets(props.get(), PA_PROP_APPLICATION_ID, kAppId);
  pa_proplist_sets(props.get(), PA_PROP_MEDIA_ROLE, "production");
  ctx_.reset(pa_context_new_with_proplist(api, "Vorlin voice sync", props.get()));
  if (!ctx_) {
    failed_ = true;
    startError_ = "no memory for a sound server connection";
    return;
  }
  // The callbacks hold a bare `this`, so the object must stay at its address. They are noexcept
  // because C code calls them: an exception from a hook ends the process instead of unwinding
  // through the library.
  pa_context_set_state_callback(
      ctx_.get(),
      [](pa_context* c, void* self) noexcept {
        auto* p = static_cast<PulseCapture*>(self);
        switch (pa_context_get_state(c)) {
          case PA_CONTEXT_READY:
            p->openStream();
            break;
          case PA_CONTEXT_FAILED:
          case PA_CONTEXT_TERMINATED:
            p->fail(pa_strerror(pa_context_errno(c)));
            break;
          default:
            break;
        }
      },
      this);
  // Success only means the attempt has begun; the state callback brings the outcome.
  if (pa_context_connect(ctx_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    failed_ = true;
    startError_ = pa_strerror(pa_context_errno(ctx_.get()));
  }
}

PulseCapture::~PulseCapture() {
  if (stream_) {
    // Callbacks go before the disconnect, so that ending the stream on purpose is not reported as
    // a failure.
    pa_stream_set_state_callback(stream_.get(), nullptr, nullptr);
    pa_stream_set_read_callback(stream_.get(), nullptr, nullptr);
    pa_stream_disconnect(stream_.get());
  }
}

void PulseCapture::fail(const char* why) {
  if (failed_) return;
  failed_ = true;
  if (hooks_.failed) hooks_.failed(why ? why : "");
}

void PulseCapture::openStream() {
  const pa_sample_spec spec{PA_SAMPLE_S16LE, 16000, 1};
  stream_.reset(pa_stream_new(ctx_.get(), "Voice sync", &spec, nullptr));
  if (!stream_) return fail(pa_strerror(pa_context_errno(ctx_.get())));
  pa_stream_set_state_callback(
      stream_.get(),
      [](pa_stream* s, void* self) noexcept {
        auto* p = static_cast<PulseCapture*>(self);
        switch (pa_stream_get_state(s)) {
          case PA_STREAM_READY:
            if (p->hooks_.ready) p->hooks_.ready();
            break;
          case PA_STREAM_FAILED:
          case PA_STREAM_TERMINATED:
            p->fail(pa_strerror(pa_context_errno(pa_stream_get_context(s))));
            break;
          default:
            break;
        }
      },
      this);
  pa_stream_set_read_callback(
      stream_.get(),
      [](pa_stream*, size_t, void* self) noexcept { static_cast<PulseCapture*>(self)->read(); },
      this);
  // 20 ms fragments: what ends an utterance reaches the decoder at once.
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  // 16000 samples/s × 2 bytes × 0.02 s = 640 bytes.
  attr.fragsize = 640;
  if (pa_stream_connect_record(stream_.get(), source_.empty() ? nullptr : source_.c_str(), &attr,
                               PA_STREAM_ADJUST_LATENCY) < 0)
    fail(pa_strerror(pa_context_errno(ctx_.get())));
}

void PulseCapture::read() {
  for (;;) {
    const void* data = nullptr;
    size_t n = 0;
    // A size of 0 means the buffer is empty and there is nothing to drop. A null pointer with a
    // size is a hole, which must be dropped for reading to move on.
    if (pa_stream_peek(stream_.get(), &data, &n) < 0 || n == 0) return;
    if (data) {
      // A fragment may end inside a sample: the odd byte waits for the next one.
      std::string bytes = std::move(odd_);
      odd_.clear();
      bytes.append(static_cast<const char*>(data), n);
      // From 641 bytes, 320 samples go out and one byte stays; 639 more then make another 320. A
      // lone first byte gives an empty sample list.
      if (bytes.size() % 2) {
        odd_.assign(1, bytes.back());
        bytes.pop_back();
      }
      std::vector<int16_t> samples(bytes.size() / 2);
      std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
      // Dropping invalidates `data`, so it waits until the bytes are copied.
      pa_stream_drop(stream_.get());
      if (hooks_.samples) hooks_.samples(samples);
    } else {
      pa_stream_drop(stream_.get());  // a hole in the recording
    }
  }
}

}  // namespace vorlin::voice
