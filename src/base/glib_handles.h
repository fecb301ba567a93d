/*
 * Gives GLib objects owners that release them with the matching unref or free function, plus a
 * slot that catches a call's GError.
 */
#pragma once

#include <gio/gio.h>

#include "base/handle.h"

namespace vorlin {

template <typename T>
using GObjectPtr = Handle<T, g_object_unref>;
using VariantPtr = Handle<GVariant, g_variant_unref>;
using ErrorPtr = Handle<GError, g_error_free>;
using CharPtr = Handle<char, g_free>;
using MainContextPtr = Handle<GMainContext, g_main_context_unref>;
using MainLoopPtr = Handle<GMainLoop, g_main_loop_unref>;
using SourcePtr = Handle<GSource, g_source_unref>;

// A GLib call's error out-parameter that frees what it receives: call(..., err.out()).
class GErrorSlot {
 public:
  // One slot serves one call: GLib wants the pointer null beforehand, and out() does not clear an
  // earlier error.
  GError** out() { return &e_; }
  GError* get() const { return e_; }
  const char* message() const { return e_ ? e_->message : ""; }
  ~GErrorSlot() {
    if (e_) g_error_free(e_);
  }

 private:
  GError* e_ = nullptr;
};

}  // namespace vorlin
