#pragma once

#include <gio/gio.h>

#include <functional>

#include "base/glib_handles.h"

namespace vorlin {

// Listens where a second start of the app knocks (instanceSocketPath) and calls `show` on the
// main thread for each knock from this user. Only the holder of the single-instance lock makes
// one, so the socket file it replaces can only be a crashed run's.
class InstanceListener {
 public:
  explicit InstanceListener(std::function<void()> show);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

 private:
  static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*,
                             gpointer self);

  std::function<void()> show_;
  GObjectPtr<GSocketService> service_;
};

}  // namespace vorlin
