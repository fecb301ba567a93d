#pragma once

#include <gio/gio.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/glib_handles.h"

namespace vorlin {

// The skeleton of a worker that follows services on a message bus: one named thread with a main
// context of its own, which owns the connection, the signal subscriptions, the calls under way
// and the wake-up that carries work to it. A derived worker says what it does once connected and
// as the connection ends; it calls start() last in its constructor and stop() first in its
// destructor, so that no callback reaches a half-built or half-gone worker.
class BusWorker {
 public:
  BusWorker(const BusWorker&) = delete;
  BusWorker& operator=(const BusWorker&) = delete;
  virtual ~BusWorker();  // stop() came first

 protected:
  struct Options {
    const char* thread;        // its name, at most 15 characters
    const char* what;          // what it follows, for the log: "media players"
    GBusType type;             // the bus, when `address` is empty
    std::string address;       // a bus of the tests' own, or empty
    int callTimeoutMs = 3000;  // a call not answered by then has failed
  };
  explicit BusWorker(Options options);

  void start();
  // Ends the loop (and a connection under way), runs the last steps on the worker thread and
  // joins it. Any thread but the worker's; once only.
  void stop();

  // --- the worker thread ---
  // The bus is there: subscribe, list, read.
  virtual void connected() = 0;
  // The loop has ended and calls may still be made (a discovery stopped); what the calls under
  // way carry is freed after this, then the connection closes.
  virtual void ending() {}
  // The calls are done and before the connection closes: let go of what follows the bus.
  virtual void ended() {}

  GDBusConnection* bus() const { return bus_.get(); }
  GMainContext* context() const { return context_.get(); }
  bool stopping() const { return stopping_; }
  // Cancelled by stop(): for what connected() waits on (a first listing).
  GCancellable* connecting() const { return connecting_.get(); }

  // Runs `fn` on the worker thread (at once when called there).
  void invoke(std::function<void()> fn);
  // Attaches a timer or idle source to the worker's context.
  void attach(GSource* source) { g_source_attach(source, context_.get()); }

  // A signal subscription that ends with the connection.
  void subscribe(const char* sender, const char* iface, const char* member, const char* path,
                 const char* arg0, GDBusSignalFlags flags, GDBusSignalCallback callback,
                 void* data);

  // One asynchronous call with the time bound; `done` gets the reply, or null and the error. A
  // call cut short because the worker ends answers nobody.
  using Reply = std::function<void(GVariant* reply, const GError* error)>;
  void call(const std::string& dest, const std::string& path, const char* iface, const char* method,
            GVariant* params, Reply done);

 private:
  void run();

  const Options options_;
  MainContextPtr context_{g_main_context_new()};
  MainLoopPtr loop_{g_main_loop_new(context_.get(), FALSE)};
  GObjectPtr<GCancellable> calls_{g_cancellable_new()};
  GObjectPtr<GCancellable> connecting_{g_cancellable_new()};
  GObjectPtr<GDBusConnection> bus_;
  std::vector<guint> subscriptions_;
  std::atomic<bool> stopping_{false};
  int pending_ = 0;
  std::thread thread_;
};

}  // namespace vorlin
