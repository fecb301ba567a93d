#include "app/instance_listener.h"

#include <unistd.h>

#include <string>

#include "base/log.h"
#include "base/single_instance.h"

namespace vorlin {

InstanceListener::InstanceListener(std::function<void()> show) : show_(std::move(show)) {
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
    static_cast<InstanceListener*>(self)->show_();
  }
  return TRUE;  // the connection closes when the last reference goes
}

}  // namespace vorlin
