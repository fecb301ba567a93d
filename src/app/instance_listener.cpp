#include "app/instance_listener.h"

#include <unistd.h>

#include <memory>
#include <string>

#include "base/log.h"
#include "base/single_instance.h"

namespace vorlin {

namespace {

// One knock being read: the word comes in its first line.
struct Knock {
  InstanceListener* listener;
  GObjectPtr<GSocketConnection> connection;
  char line[64];
};

}  // namespace

InstanceListener::InstanceListener(std::function<void(const std::string&)> act)
    : act_(std::move(act)) {
  const std::string path = instanceSocketPath();
  ::unlink(path.c_str());
  service_.reset(g_socket_service_new());
  GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(path.c_str()));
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
  g_cancellable_cancel(cancel_.get());
  if (!service_) return;
  g_socket_service_stop(service_.get());
  g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
  g_signal_handlers_disconnect_by_data(service_.get(), this);
  ::unlink(instanceSocketPath().c_str());
}

gboolean InstanceListener::onIncoming(GSocketService*, GSocketConnection* connection, GObject*,
                                      gpointer self) {
  // The socket lies in the user's private runtime folder, or in the shared temporary one when
  // there is none: only this user's knock counts.
  GObjectPtr<GCredentials> peer(
      g_socket_get_credentials(g_socket_connection_get_socket(connection), nullptr));
  if (peer && g_credentials_get_unix_user(peer.get(), nullptr) == getuid()) {
    auto* knock =
        new Knock{static_cast<InstanceListener*>(self),
                  GObjectPtr<GSocketConnection>(G_SOCKET_CONNECTION(g_object_ref(connection))),
                  {}};
    g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(connection)), knock->line,
                              sizeof knock->line, G_PRIORITY_DEFAULT,
                              static_cast<InstanceListener*>(self)->cancel_.get(), onRead, knock);
  }
  return TRUE;  // the connection closes when the last reference goes
}

void InstanceListener::onRead(GObject* stream, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Knock> knock(static_cast<Knock*>(data));
  GErrorSlot err;
  gssize n = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, err.out());
  if (g_error_matches(err.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // we are going
  std::string word(knock->line, n > 0 ? static_cast<size_t>(n) : 0);
  word = word.substr(0, word.find('\n'));
  knock->listener->act_(word.empty() ? "show" : word);
}

}  // namespace vorlin
