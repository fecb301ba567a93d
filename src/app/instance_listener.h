#pragma once

#include <gio/gio.h>

#include <functional>
#include <list>
#include <string>

#include "base/glib_handles.h"

namespace vorlin {

// Listens where a later start of the app knocks (instanceSocketPath) and calls `act` on the main
// thread with the word of each knock from this user ("show", "toggle-mute", "toggle-notes"; a
// knock without one is "show"), then answers it. Only the holder of the single-instance lock
// makes one, so the socket file it replaces can only be a crashed run's.
//
// A knock has a moment to say its word, and only a few are held at once (the oldest gives way
// to a new one): connections that say nothing can neither pile up nor lock a real knock out.
class InstanceListener {
 public:
  static constexpr unsigned kKnockSeconds = 2;
  static constexpr size_t kMaxKnocks = 8;

  explicit InstanceListener(std::function<void(const std::string&)> act);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  struct Knock;

 private:
  static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*,
                             gpointer self) noexcept;
  static void onRead(GObject* stream, GAsyncResult* result, gpointer knock) noexcept;
  static gboolean onTooSlow(gpointer knock) noexcept;
  void drop(Knock* knock);

  std::function<void(const std::string&)> act_;
  GObjectPtr<GSocketService> service_;
  std::string path_;
  std::list<Knock*> knocks_;  // being read, oldest first; each owned by its read
};

}  // namespace vorlin
