#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "base/glib_handles.h"

namespace vorlin {

// Listens where a later start of the app knocks (instanceSocketPath) and calls `act` on the main
// thread with the word of each knock from this user ("show", "toggle-mute", "toggle-notes"; a
// knock without one is "show"). Only the holder of the single-instance lock makes one, so the
// socket file it replaces can only be a crashed run's.
class InstanceListener {
 public:
  explicit InstanceListener(std::function<void(const std::string&)> act);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

 private:
  static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*,
                             gpointer self);
  static void onRead(GObject* stream, GAsyncResult* result, gpointer knock);

  std::function<void(const std::string&)> act_;
  GObjectPtr<GSocketService> service_;
  GObjectPtr<GCancellable> cancel_{g_cancellable_new()};
};

}  // namespace vorlin
