#pragma once

#include <pulse/pulseaudio.h>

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

}  // namespace vorlin
