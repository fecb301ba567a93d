/*
 * Runs a worker's bus connection on its own thread: start() launches run(), which connects, calls
 * connected(), stays in the main loop and then tears down in a fixed order. stop() and invoke()
 * reach it from other threads, and stopping_ is atomic for that reason. bus_, subscriptions_ and
 * pending_ have no lock, so call() and subscribe() belong on the worker thread.
 */
#include "base/bus_worker.h"

#include <pthread.h>

#include <memory>

#include "base/log.h"
#include "base/main_thread.h"
#include "base/private_bus.h"

namespace vorlin {

BusWorker::BusWorker(Options options) : options_(std::move(options)) {}

BusWorker::~BusWorker() = default;

void BusWorker::start() {
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), options_.thread);
    run();
  });
}

void BusWorker::stop() {
  // Set before the cancel, so that a connection attempt broken off by it finds stopping_ true and
  // logs no warning.
  stopping_ = true;
  g_cancellable_cancel(connecting_.get());
  // Before the loop runs a quit would be forgotten: run() looks at stopping_ too.
  invoke([this] { g_main_loop_quit(loop_.get()); });
  if (thread_.joinable()) thread_.join();
}

void BusWorker::invoke(std::function<void()> fn) { runOn(context_.get(), std::move(fn)); }

void BusWorker::run() {
  g_main_context_push_thread_default(context_.get());
  if (!stopping_) {
    GErrorSlot err;
    bus_ = privateBus(options_.type, options_.address, connecting_.get(), err.out());
    if (!bus_) {
      if (!stopping_) {
        logWarning(std::string("no ") +
                   (options_.type == G_BUS_TYPE_SYSTEM ? "system" : "session") + " bus, so no " +
                   options_.what + ": " + err.message());
      }
    } else {
      connected();
    }
    // Idle until the end without a bus: commands find nothing to act on.
    if (!stopping_) g_main_loop_run(loop_.get());
  }
  // Reached on each path, also when no bus was had or stop() came early, so overrides of ending()
  // and ended() must cope with a null bus().
  ending();
  // Calls under way end as cancelled, so that what they carry is freed.
  g_cancellable_cancel(calls_.get());
  while (pending_ > 0) g_main_context_iteration(context_.get(), TRUE);
  ended();
  for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_.get(), id);
  subscriptions_.clear();
  if (bus_) g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
  bus_.reset();
  // Whatever is still queued for this context goes with it.
  while (g_main_context_iteration(context_.get(), FALSE)) {
  }
  g_main_context_pop_thread_default(context_.get());
}

void BusWorker::subscribe(const char* sender, const char* iface, const char* member,
                          const char* path, const char* arg0, GDBusSignalFlags flags,
                          GDBusSignalCallback callback, void* data) {
  subscriptions_.push_back(g_dbus_connection_signal_subscribe(
      bus_.get(), sender, iface, member, path, arg0, flags, callback, data, nullptr));
}

void BusWorker::call(const std::string& dest, const std::string& path, const char* iface,
                     const char* method, GVariant* params, Reply done) {
  struct Call {
    BusWorker* self;
    Reply done;
  };
  if (!bus_) {
    // A floating params is consumed here as g_dbus_connection_call() would consume it; a reference
    // the caller holds is left as it was.
    if (params != nullptr) g_variant_unref(g_variant_ref_sink(params));
    GError* none = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_CONNECTED, "no bus");
    done(nullptr, none);
    g_error_free(none);
    return;
  }
  // Counts the call until its callback runs, cancelled or not; run() waits for zero, so the worker
  // and its context outlive each callback.
  ++pending_;
  g_dbus_connection_call(
      bus_.get(), dest.c_str(), path.c_str(), iface, method, params, nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, options_.callTimeoutMs, calls_.get(),
      +[](GObject* bus, GAsyncResult* res, gpointer data) noexcept {
        std::unique_ptr<Call> c(static_cast<Call*>(data));
        --c->self->pending_;
        GErrorSlot err;
        VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), res, err.out()));
        // A time-out is a different error and still reaches done; on a cancel only the Call is
        // freed, as c goes.
        if (g_error_matches(err.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        c->done(reply.get(), err.get());
      },
      new Call{this, std::move(done)});
}

}  // namespace vorlin
