#include "mic/linux/pulse_sound.h"

#include <pulse/pulseaudio.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "base/handle.h"
#include "base/identity.h"
#include "base/pulse_handles.h"

namespace vorlin::mic {
namespace {

using Clock = std::chrono::steady_clock;

// The binary of a process, for streams that do not name theirs.
std::string processBinary(const char* pidText) {
  if (pidText == nullptr) return {};
  std::error_code ec;
  auto exe = std::filesystem::read_symlink(std::string("/proc/") + pidText + "/exe", ec);
  if (!ec) return exe.filename().string();
  std::ifstream comm(std::string("/proc/") + pidText + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

class PulseSound final : public SoundSystem {
 public:
  PulseSound(std::string clientName, std::string server)
      : clientName_(std::move(clientName)),
        server_(std::move(server)),
        loop_(pa_mainloop_new()),
        wake_(loop_.get()) {
    watchSocket();
    connect();
  }
  ~PulseSound() override {
    ctx_.reset();
    if (socketEvent_) pa_mainloop_get_api(loop_.get())->io_free(socketEvent_);
  }
  PulseSound(const PulseSound&) = delete;
  PulseSound& operator=(const PulseSound&) = delete;

  bool reachable() override { return ready() || connect(); }

  // The server tells us about every change to its sources, streams and defaults, so what was
  // read stays true until it does; a re-read every ten seconds bounds a missed notification.
  std::vector<Source> sources() override {
    if (!reachable()) return {};
    if (fresh() && cachedSources_) return *cachedSources_;
    // Cleared before the listing: an appearance announced while it runs is looked at again.
    appeared_ = false;
    struct Listing {
      PulseSound* self;
      std::vector<Source> out;
    } listing{this, {}};
    run(pa_context_get_source_info_list(
        ctx_.get(),
        [](pa_context*, const pa_source_info* i, int eol, void* data) noexcept {
          if (eol > 0 || i == nullptr) return;
          if (i->monitor_of_sink != PA_INVALID_INDEX) return;  // an output's echo, not a microphone
          auto* l = static_cast<Listing*>(data);
          l->out.push_back({i->name, i->description ? i->description : i->name, i->mute != 0,
                            l->self->instanceOf(i->index)});
        },
        &listing));
    cachedSources_ = listing.out;
    return listing.out;
  }

  std::optional<std::string> defaultSource() override {
    if (!reachable()) return std::nullopt;
    if (!fresh() || !cachedDefault_) cachedDefault_ = readDefault();
    // A copy: reading the sources may take in a notification that drops the cached default.
    std::optional<std::string> def = *cachedDefault_;
    // A monitor as the default source means there is no microphone to speak of.
    if (def) {
      for (const Source& s : sources()) {
        if (s.id == *def) return def;
      }
    }
    return std::nullopt;
  }

  std::optional<std::optional<std::string>> cachedDefault_;
  std::optional<std::vector<Source>> cachedSources_;
  std::optional<std::vector<std::string>> cachedApps_;
  Clock::time_point readAt_{};

  void invalidate() override { changed_ = true; }
  uint64_t connection() override { return connections_; }
  bool appearancePending() override { return appeared_; }

  // The server numbers each source anew when it is made, and PipeWire hands a number on once
  // its object is gone: a source's coming is counted from the server's word that it is new.
  uint64_t instanceOf(uint32_t index) {
    auto [it, added] = instances_.try_emplace(index, 0);
    if (added) it->second = ++comings_;
    return it->second;
  }

  bool fresh() {
    // Take in notifications already here, unless a wait has just done so: every look at the
    // connection costs a system call, and an idle cycle should cost one.
    if (ready() && Clock::now() - pumpedAt_ > std::chrono::milliseconds(20)) {
      pa_mainloop_iterate(loop_.get(), 0, nullptr);
      pumpedAt_ = Clock::now();
    }
    if (changed_ || Clock::now() - readAt_ > std::chrono::seconds(10)) {
      cachedSources_.reset();
      cachedDefault_.reset();
      cachedApps_.reset();
      readAt_ = Clock::now();
      changed_ = false;
      return false;
    }
    return true;
  }

  std::optional<std::string> readDefault() {
    std::optional<std::string> name;
    run(pa_context_get_server_info(
        ctx_.get(),
        [](pa_context*, const pa_server_info* i, void* data) noexcept {
          if (i && i->default_source_name)
            *static_cast<std::optional<std::string>*>(data) = i->default_source_name;
        },
        &name));
    return name;
  }

  std::optional<bool> muted(const std::string& id) override {
    if (!reachable()) return std::nullopt;
    for (const Source& s : sources()) {
      if (s.id == id) return s.muted;
    }
    std::optional<bool> m;
    run(pa_context_get_source_info_by_name(
        ctx_.get(), id.c_str(),
        [](pa_context*, const pa_source_info* i, int eol, void* data) noexcept {
          if (eol == 0 && i) *static_cast<std::optional<bool>*>(data) = i->mute != 0;
        },
        &m));
    return m;
  }

  bool setMuted(const std::string& id, bool muted) override {
    if (!reachable()) return false;
    int ok = 0;
    run(pa_context_set_source_mute_by_name(
        ctx_.get(), id.c_str(), muted,
        [](pa_context*, int success, void* data) noexcept { *static_cast<int*>(data) = success; },
        &ok));
    changed_ = true;
    return ok != 0;
  }

  std::vector<std::string> recordingApps() override {
    std::vector<std::string> out;
    if (!reachable()) return out;
    if (fresh() && cachedApps_) return *cachedApps_;
    struct Scan {
      std::vector<uint32_t> microphones;
      std::vector<std::string>* names;
      std::string ownPid;
    } scan{{}, &out, std::to_string(::getpid())};
    run(pa_context_get_source_info_list(
        ctx_.get(),
        [](pa_context*, const pa_source_info* i, int eol, void* data) noexcept {
          if (eol == 0 && i && i->monitor_of_sink == PA_INVALID_INDEX) {
            static_cast<Scan*>(data)->microphones.push_back(i->index);
          }
        },
        &scan));
    run(pa_context_get_source_output_info_list(
        ctx_.get(),
        [](pa_context*, const pa_source_output_info* o, int eol, void* data) noexcept {
          auto* s = static_cast<Scan*>(data);
          if (eol != 0 || o == nullptr) return;
          // Paused streams, level meters (peak detection) and the server's own streams
          // (virtual sources, loopbacks) are nobody listening.
          if (o->corked || o->client == PA_INVALID_INDEX) return;
          if (o->resample_method && std::strcmp(o->resample_method, "peaks") == 0) return;
          if (std::find(s->microphones.begin(), s->microphones.end(), o->source) ==
              s->microphones.end())
            return;
          const char* pid = pa_proplist_gets(o->proplist, PA_PROP_APPLICATION_PROCESS_ID);
          if (pid && s->ownPid == pid) return;
          std::string name;
          if (const char* bin = pa_proplist_gets(o->proplist, PA_PROP_APPLICATION_PROCESS_BINARY))
            name = bin;
          if (name.empty()) name = processBinary(pid);
          if (name.empty()) {
            if (const char* app = pa_proplist_gets(o->proplist, PA_PROP_APPLICATION_NAME))
              name = app;
          }
          if (name.empty()) name = "An app";
          if (std::find(s->names->begin(), s->names->end(), name) == s->names->end())
            s->names->push_back(name);
        },
        &scan));
    if (ready()) cachedApps_ = out;
    return out;
  }

  bool soundsWhileMuted(const std::string& id, const std::function<bool()>& stop) override;

  bool wait(std::chrono::milliseconds timeout, const std::function<bool()>& stop) override {
    auto end = Clock::now() + timeout;
    if (!ready()) {
      notified_ = false;
      // Gone server: its socket appearing ends the wait at once; without one to watch (or should
      // its notice be missed), a reconnect is tried when it is due.
      watchSocket();
      // A server that made its socket between the last attempt and the watch is not announced.
      if (!tookCalls_ && socketTakesCalls()) socketChanged_ = true;
      end = std::min(end, lastAttempt_ + retryAfter_);
      while (Clock::now() < end && !stop() && !socketChanged_) {
        pa_mainloop_prepare(
            loop_.get(),
            static_cast<int>(
                std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count()));
        pa_mainloop_poll(loop_.get());
        pa_mainloop_dispatch(loop_.get());
      }
      return !stop();  // time to try the server again
    }
    // A notification taken in while the last pass read (a leak check listens for half a second,
    // any read takes in what has arrived) is not answered yet: it ends this wait at once.
    while (!notified_ && !stop()) {
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now());
      if (left.count() <= 0) break;
      if (pa_mainloop_prepare(loop_.get(), static_cast<int>(left.count())) < 0) break;
      if (pa_mainloop_poll(loop_.get()) < 0) break;
      pa_mainloop_dispatch(loop_.get());
    }
    pumpedAt_ = Clock::now();
    return std::exchange(notified_, false);
  }

  void wake() override { wake_.wake(); }

 private:
  bool ready() const { return ctx_ && pa_context_get_state(ctx_.get()) == PA_CONTEXT_READY; }

  // Connects, waiting at most a second. Tried again as soon as the server's socket appears (a
  // server that starts makes it anew), and otherwise at most every two seconds.
  bool connect() {
    auto now = Clock::now();
    if (ctx_ && !socketChanged_ && now - lastAttempt_ < retryAfter_) return false;
    // A socket just made may not take connections yet: tried again shortly for a second after.
    bool justMade = std::exchange(socketChanged_, false) || now - socketChangedAt_ < kSocketGrace;
    retryAfter_ = justMade ? std::chrono::milliseconds(50) : kRetry;
    lastAttempt_ = now;
    ctx_.reset();
    instances_.clear();
    changed_ = true;
    appeared_ = true;
    PaProplist props(pa_proplist_new());
    pa_proplist_sets(props.get(), PA_PROP_APPLICATION_NAME, clientName_.c_str());
    pa_proplist_sets(props.get(), PA_PROP_APPLICATION_ID, kAppId);
    ctx_.reset(pa_context_new_with_proplist(pa_mainloop_get_api(loop_.get()), clientName_.c_str(),
                                            props.get()));
    if (!ctx_ || pa_context_connect(ctx_.get(), server_.empty() ? nullptr : server_.c_str(),
                                    PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return false;
    auto end = now + std::chrono::seconds(1);
    for (;;) {
      pa_context_state_t st = pa_context_get_state(ctx_.get());
      if (st == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(st) || Clock::now() > end) {
        // A socket that takes calls while no server answers on it is held for a server being
        // started (systemd's socket activation keeps it across the server's restarts, so it is
        // never made anew): tried again shortly, then less and less often (a server that keeps
        // refusing us is not asked ten times a second).
        tookCalls_ = socketTakesCalls();
        if (tookCalls_) {
          retryAfter_ = std::clamp(2 * failedCallsRetry_, std::chrono::milliseconds(100), kRetry);
          failedCallsRetry_ = retryAfter_;
        }
        return false;
      }
      iterate(50);
    }
    // A server that goes away ends a wait like a change does.
    pa_context_set_state_callback(
        ctx_.get(),
        [](pa_context* c, void* self) noexcept {
          if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) {
            auto* p = static_cast<PulseSound*>(self);
            p->changed_ = true;
            p->notified_ = true;
            p->appeared_ = true;
            // Gone: tried again at once, then as its socket tells.
            p->retryAfter_ = std::chrono::milliseconds(0);
          }
        },
        this);
    pa_context_set_subscribe_callback(
        ctx_.get(),
        [](pa_context*, pa_subscription_event_type_t e, uint32_t index, void* self) noexcept {
          auto* p = static_cast<PulseSound*>(self);
          p->changed_ = true;
          p->notified_ = true;
          auto facility = e & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
          auto type = e & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
          if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && type != PA_SUBSCRIPTION_EVENT_CHANGE) {
            // New or gone: the number's next source is another coming.
            p->instances_.erase(index);
            if (type == PA_SUBSCRIPTION_EVENT_NEW) p->appeared_ = true;
          }
          if (facility == PA_SUBSCRIPTION_EVENT_SERVER) p->appeared_ = true;  // a new default
        },
        this);
    retryAfter_ = kRetry;
    tookCalls_ = false;
    failedCallsRetry_ = std::chrono::milliseconds(50);
    unwatchSocket();
    ++connections_;
    PaOperation subscribing(pa_context_subscribe(
        ctx_.get(),
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE |
                                            PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT |
                                            PA_SUBSCRIPTION_MASK_SERVER),
        nullptr, nullptr));
    return true;
  }

  // Watches the folder of the server's socket (and the folder above, should it go too), so that
  // a server starting again is heard the moment it makes its socket.
  void watchSocket() {
    if (socketPath_.empty()) {
      const char* server = server_.empty() ? std::getenv("PULSE_SERVER") : server_.c_str();
      socketPath_ = pulseSocketPath(server, std::getenv("XDG_RUNTIME_DIR"));
      if (socketPath_.empty()) return;
    }
    if (!inotify_) {
      inotify_.reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
      if (!inotify_) return;
      pa_mainloop_api* api = pa_mainloop_get_api(loop_.get());
      socketEvent_ = api->io_new(
          api, inotify_.get(), PA_IO_EVENT_INPUT,
          [](pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self) noexcept {
            auto* p = static_cast<PulseSound*>(self);
            alignas(inotify_event) char buf[4096];
            while (::read(fd, buf, sizeof buf) > 0) {
            }
            p->socketChanged_ = true;
            p->socketChangedAt_ = Clock::now();
          },
          this);
    }
    // Only while the server is away (a runtime folder sees every program's sockets come and
    // go). Adding a watch again is harmless (the same one answers); a folder made later is
    // watched on the next wait.
    std::filesystem::path socket(socketPath_);
    watches_[0] = inotify_add_watch(inotify_.get(), socket.parent_path().c_str(),
                                    IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF);
    watches_[1] = inotify_add_watch(inotify_.get(), socket.parent_path().parent_path().c_str(),
                                    IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
  }

  bool socketTakesCalls() const {
    if (socketPath_.empty() || socketPath_.size() >= sizeof(sockaddr_un::sun_path)) return false;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return false;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, socketPath_.c_str(), socketPath_.size());
    int r = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    return r == 0 || errno == EAGAIN || errno == EINPROGRESS;
  }

  void unwatchSocket() {
    for (int& w : watches_) {
      if (w >= 0 && inotify_) inotify_rm_watch(inotify_.get(), w);
      w = -1;
    }
    socketChanged_ = false;
  }

  void iterate(int ms) {
    pa_mainloop_prepare(loop_.get(), ms * 1000);
    pa_mainloop_poll(loop_.get());
    pa_mainloop_dispatch(loop_.get());
  }

  // Runs one request to its end (or until the connection fails). A request cut short leaves
  // what it read marked stale, so that a partial listing is never taken for the world.
  void run(pa_operation* raw) {
    PaOperation op(raw);
    if (!op) {
      changed_ = true;
      return;
    }
    auto end = Clock::now() + std::chrono::seconds(2);
    while (pa_operation_get_state(op.get()) == PA_OPERATION_RUNNING && ready() &&
           Clock::now() < end)
      iterate(100);
    if (pa_operation_get_state(op.get()) != PA_OPERATION_DONE) {
      pa_operation_cancel(op.get());
      changed_ = true;
    }
  }

  static constexpr std::chrono::milliseconds kRetry{2000};
  static constexpr std::chrono::milliseconds kSocketGrace{1000};

  std::string clientName_;
  std::string server_;
  PaMainloop loop_;
  PaLoopWake wake_;
  PaContext ctx_;
  Clock::time_point lastAttempt_{};
  std::chrono::milliseconds retryAfter_{kRetry};
  std::string socketPath_;
  UniqueFd inotify_;
  int watches_[2] = {-1, -1};  // the socket's folder and the one above, while the server is away
  pa_io_event* socketEvent_ = nullptr;
  bool socketChanged_ = false;  // the socket's folder changed since the last connect
  bool tookCalls_ = false;      // the socket took calls at the last failed connect
  std::chrono::milliseconds failedCallsRetry_{50};
  Clock::time_point socketChangedAt_{};
  std::map<uint32_t, uint64_t> instances_;  // each source's coming, by the server's number
  uint64_t comings_ = 0;
  bool appeared_ = false;         // a source came, the default changed or the server went away
  bool changed_ = true;           // what we read may be stale
  bool notified_ = false;         // the server reported a change the worker has not looked at
  Clock::time_point pumpedAt_{};  // notifications were last taken in
  uint64_t connections_ = 0;      // successful connects so far
};

// Records 550 ms from a source and tells whether anything but silence arrived after the first
// 100 ms: a microphone that ignores its mute.
bool PulseSound::soundsWhileMuted(const std::string& id, const std::function<bool()>& stop) {
  if (!reachable()) return false;
  pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 16000, 1};
  PaStream stream(pa_stream_new(ctx_.get(), "leak check", &spec, nullptr));
  pa_stream* s = stream.get();
  if (s == nullptr) return false;
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.fragsize = pa_usec_to_bytes(10'000, &spec);
  if (pa_stream_connect_record(s, id.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0) return false;
  auto start = Clock::now();
  float peak = 0;
  while (Clock::now() - start < std::chrono::milliseconds(550) && ready() && !stop()) {
    iterate(15);
    pa_stream_state_t st = pa_stream_get_state(s);
    if (!PA_STREAM_IS_GOOD(st)) break;
    if (st != PA_STREAM_READY) continue;
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0) {
      if (bytes == 0) break;
      if (data && Clock::now() - start > std::chrono::milliseconds(100)) {
        auto* f = static_cast<const float*>(data);
        for (size_t i = 0; i < bytes / sizeof(float); ++i) peak = std::max(peak, std::fabs(f[i]));
      }
      pa_stream_drop(s);
    }
  }
  bool interrupted = stop();
  pa_stream_disconnect(s);
  return !interrupted && peak > 0.00001f;
}

}  // namespace

std::unique_ptr<SoundSystem> connectPulse(const char* clientName, const char* server) {
  return std::make_unique<PulseSound>(clientName, server ? server : "");
}

std::string pulseSocketPath(const char* server, const char* runtimeDir) {
  if (server == nullptr || *server == '\0') {
    if (runtimeDir == nullptr || *runtimeDir == '\0') return {};
    return std::string(runtimeDir) + "/pulse/native";
  }
  std::istringstream list(server);
  std::string one;
  while (list >> one) {
    // "{machine-id}" limits an address to one machine; the address follows it.
    if (one.front() == '{') {
      auto close = one.find('}');
      if (close == std::string::npos) continue;
      one.erase(0, close + 1);
    }
    if (one.rfind("unix:", 0) == 0) one.erase(0, 5);
    if (!one.empty() && one.front() == '/') return one;
  }
  return {};
}

}  // namespace vorlin::mic
