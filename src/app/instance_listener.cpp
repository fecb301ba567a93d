#include "app/instance_listener.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "base/log.h"
#include "base/single_instance.h"

namespace vorlin {

// One knock being read: the word comes in its first line. Its read owns it; `listener` is
// cleared when the listener lets it go (too slow, pushed out, or the listener ends).
struct InstanceListener::Knock {
  InstanceListener* listener;
  GObjectPtr<GSocketConnection> connection;
  GObjectPtr<GCancellable> cancel{g_cancellable_new()};
  guint timeout = 0;
  char line[64];
};

InstanceListener::InstanceListener(std::function<void(const std::string&)> act)
    : act_(std::move(act)) {
  auto path = instanceSocketPath();
  if (!path) {
    logWarning("a second start cannot reach this one: " + path.error());
    return;
  }
  path_ = *path;
  ::unlink(path_.c_str());
  service_.reset(g_socket_service_new());
  GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(path_.c_str()));
  GErrorSlot err;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_.get()), address.get(),
                                     G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                     nullptr, err.out())) {
    logWarning(std::string("a second start cannot reach this one: ") + err.message());
    return;
  }
  g_signal_connect(service_.get(), "incoming", G_CALLBACK(onIncoming), this);
  g_socket_service_start(service_.get());
}

InstanceListener::~InstanceListener() {
  while (!knocks_.empty()) drop(knocks_.front());
  if (!service_) return;
  g_socket_service_stop(service_.get());
  g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
  g_signal_handlers_disconnect_by_data(service_.get(), this);
  ::unlink(path_.c_str());
}

void InstanceListener::drop(Knock* knock) {
  knocks_.remove(knock);
  if (knock->timeout != 0) g_source_remove(knock->timeout);
  knock->timeout = 0;
  knock->listener = nullptr;
  g_cancellable_cancel(knock->cancel.get());  // its read ends, closing the connection
}

gboolean InstanceListener::onIncoming(GSocketService*, GSocketConnection* connection, GObject*,
                                      gpointer data) noexcept {
  auto* self = static_cast<InstanceListener*>(data);
  // The socket lies in the user's private runtime folder; still, only this user's knock counts.
  GObjectPtr<GCredentials> peer(
      g_socket_get_credentials(g_socket_connection_get_socket(connection), nullptr));
  if (!peer || g_credentials_get_unix_user(peer.get(), nullptr) != getuid()) {
    return TRUE;  // the connection closes when the last reference goes
  }
  if (self->knocks_.size() >= kMaxKnocks) self->drop(self->knocks_.front());
  auto* knock = new Knock{};
  knock->listener = self;
  knock->connection.reset(G_SOCKET_CONNECTION(g_object_ref(connection)));
  knock->timeout = g_timeout_add_seconds(kKnockSeconds, onTooSlow, knock);
  self->knocks_.push_back(knock);
  g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(connection)), knock->line,
                            sizeof knock->line, G_PRIORITY_DEFAULT, knock->cancel.get(), onRead,
                            knock);
  return TRUE;
}

gboolean InstanceListener::onTooSlow(gpointer data) noexcept {
  auto* knock = static_cast<Knock*>(data);
  knock->timeout = 0;  // this source ends with this call
  if (knock->listener) knock->listener->drop(knock);
  return G_SOURCE_REMOVE;
}

void InstanceListener::onRead(GObject* stream, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<Knock> knock(static_cast<Knock*>(data));
  GErrorSlot err;
  gssize n = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, err.out());
  InstanceListener* self = knock->listener;
  if (self == nullptr) return;  // let go meanwhile
  self->knocks_.remove(knock.get());
  if (knock->timeout != 0) g_source_remove(knock->timeout);
  if (n < 0) return;
  std::string word(knock->line, static_cast<size_t>(n));
  word = word.substr(0, word.find('\n'));
  self->act_(word.empty() ? kActionShow : word);
  // The answer tells the later start that the word was taken. Three bytes into an empty socket
  // buffer; never waited for.
  GSocket* socket = g_socket_connection_get_socket(knock->connection.get());
  g_socket_set_blocking(socket, FALSE);
  if (g_socket_send(socket, kKnockAnswer, std::strlen(kKnockAnswer), nullptr, nullptr) < 0) {
    logDebug("a later start left before its answer");
  }
}

}  // namespace vorlin
