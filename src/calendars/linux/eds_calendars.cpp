#include "calendars/linux/eds_calendars.h"

#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/glib_handles.h"
#include "base/log.h"

namespace vorlin::calendars {
namespace {

// The source registry's bus name (Evolution Data Server 3.x).
constexpr const char* kRegistryName = "org.gnome.evolution.dataserver.Sources5";
constexpr int kBusCallTimeoutMs = 3000;
// A burst of changes to the list of calendars is looked at once.
constexpr guint kChangeDelayMs = 100;
// The server sends a view's changes in batches already (about every 0.35 s): the signals of one
// batch are read once.
constexpr guint kViewDelayMs = 10;
// A calendar whose server stopped is opened again after this, then less and less often.
constexpr guint kRetryFirstMs = 2000;
constexpr guint kRetryLastMs = 60000;
// The window moves on: the views and the occurrences follow it this often.
constexpr guint kWindowMoveMs = 3'600'000;
// Bounds on what one calendar hands the interface.
constexpr size_t kMaxOccurrences = 2000;
constexpr size_t kTitleLimit = 1024;
constexpr size_t kValueLimit = 64 * 1024;

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A one-shot timeout on the worker's context, ended with its owner. The function may restart
// or end the timer, or free its owner.
class Timer {
 public:
  Timer() = default;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { stop(); }

  void start(guint ms, std::function<void()> fn) {
    stop();
    fn_ = std::move(fn);
    source_.reset(g_timeout_source_new(ms));
    g_source_set_callback(source_.get(), fire, this, nullptr);
    g_source_attach(source_.get(), g_main_context_get_thread_default());
  }
  void stop() {
    if (source_) g_source_destroy(source_.get());
    source_.reset();
    fn_ = nullptr;
  }
  bool running() const { return static_cast<bool>(source_); }

 private:
  static gboolean fire(gpointer data) noexcept {
    auto* self = static_cast<Timer*>(data);
    SourcePtr keep = std::move(self->source_);
    auto fn = std::move(self->fn_);
    self->fn_ = nullptr;
    try {
      fn();
    } catch (const std::exception& e) {
      logWarning(std::string("desktop calendars: ") + e.what());
    }
    return G_SOURCE_REMOVE;
  }

  SourcePtr source_;
  std::function<void()> fn_;
};

std::string sourceAccount(ESourceRegistry* registry, ESource* source, bool* inCollection) {
  *inCollection = false;
  const char* parentUid = e_source_get_parent(source);
  if (!parentUid || !*parentUid) return {};
  GObjectPtr<ESource> parent(e_source_registry_ref_source(registry, parentUid));
  if (!parent) return {};
  *inCollection = e_source_has_extension(parent.get(), E_SOURCE_EXTENSION_COLLECTION) ||
                  e_source_has_extension(parent.get(), E_SOURCE_EXTENSION_GOA);
  const char* name = e_source_get_display_name(parent.get());
  return name ? name : "";
}

CalendarInfo describeSource(ESourceRegistry* registry, ESource* source,
                            const std::string& personalUid) {
  CalendarInfo c;
  c.id = e_source_get_uid(source);
  const char* name = e_source_get_display_name(source);
  c.name = clipUtf8(name ? name : "", kTitleLimit);
  auto* cal =
      static_cast<ESourceSelectable*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
  if (CharPtr color{e_source_selectable_dup_color(cal)}; color) c.color = color.get();
  if (CharPtr backend{e_source_backend_dup_backend_name(E_SOURCE_BACKEND(cal))}; backend)
    c.backend = backend.get();
  c.account = clipUtf8(sourceAccount(registry, source, &c.inAccount), kTitleLimit);
  c.personal = c.id == personalUid;
  return c;
}

// The instant of an occurrence's start or end: a date is local midnight, a floating time local
// time, any other in its own zone.
int64_t instantMs(ICalTime* t, ICalTimezone* local) {
  ICalTimezone* zone = i_cal_time_get_timezone(t);
  if (i_cal_time_is_date(t) || !zone) zone = local;
  return static_cast<int64_t>(i_cal_time_as_timet_with_zone(t, zone)) * 1000;
}

class EdsCalendars final : public DesktopCalendars {
 public:
  explicit EdsCalendars(std::function<void(const Json&)> emit)
      : emit_(std::move(emit)), state_(describe(false, {})) {
    thread_ = std::thread([this] { run(); });
  }

  ~EdsCalendars() override {
    stopping_ = true;
    g_cancellable_cancel(stop_.get());
    invoke([this] { g_main_loop_quit(loop_.get()); });
    thread_.join();
  }

  Json state() const override {
    std::lock_guard lock(mutex_);
    return state_;
  }

  void follow(std::vector<std::string> ids, std::vector<std::string> properties) override {
    invoke([this, ids = std::move(ids), properties = std::move(properties)] {
      followed_ = {ids.begin(), ids.end()};
      std::set<std::string> props;
      for (std::string p : properties) {
        std::transform(p.begin(), p.end(), p.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        props.insert(std::move(p));
      }
      if (props != properties_) {
        properties_ = std::move(props);
        for (auto& [id, t] : calendars_) t->reread = true;
      }
      rescan();
    });
  }

 private:
  // A calendar of the registry, and while it is followed its client and view. Worker thread.
  struct Tracked {
    EdsCalendars* owner;
    GObjectPtr<ESource> source;
    CalendarState state;
    GObjectPtr<ECalClient> client;
    GObjectPtr<ECalClientView> view;
    Timer changed;
    Timer retry;
    guint retryMs = kRetryFirstMs;
    bool reread = false;  // the properties asked for changed
    std::string offline;  // what the calendar's server said when it could not reach its own

    ~Tracked() { close(); }
    void dropView() {
      if (!view) return;
      g_signal_handlers_disconnect_by_data(view.get(), this);
      e_cal_client_view_stop(view.get(), nullptr);
      view.reset();
    }
    void close() {
      changed.stop();
      retry.stop();
      offline.clear();
      if (source) g_signal_handlers_disconnect_by_data(source.get(), this);
      dropView();
      if (client) {
        g_signal_handlers_disconnect_by_data(client.get(), this);
        client.reset();
      }
    }
  };

  void invoke(std::function<void()> fn) {
    g_main_context_invoke_full(
        context_.get(), G_PRIORITY_DEFAULT,
        [](gpointer data) noexcept -> gboolean {
          try {
            (*static_cast<std::function<void()>*>(data))();
          } catch (const std::exception& e) {
            logWarning(std::string("desktop calendars: ") + e.what());
          }
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)),
        [](gpointer data) noexcept { delete static_cast<std::function<void()>*>(data); });
  }

  void run() {
    pthread_setname_np(pthread_self(), "vorlin-calendar");
    g_main_context_push_thread_default(context_.get());
    try {
      connect();
    } catch (const std::exception& e) {
      logWarning(std::string("desktop calendars: ") + e.what());
    }
    // The registry's start iterates this context: a quit asked meanwhile ran before the loop did,
    // and the flag tells.
    if (!stopping_) g_main_loop_run(loop_.get());
    calendars_.clear();
    window_.stop();
    rescanSoon_.stop();
    if (watch_) g_bus_unwatch_name(watch_);
    if (registry_) g_signal_handlers_disconnect_by_data(registry_.get(), this);
    registry_.reset();
    bus_.reset();
    // What the objects above left queued runs here, on their own context.
    while (g_main_context_iteration(context_.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(context_.get());
  }

  // Whether the registry runs or D-Bus can start it: a desktop without Evolution Data Server is
  // not made to look for one.
  bool registryReachable() {
    auto ask = [this](const char* method, GVariant* params) {
      GErrorSlot err;
      return VariantPtr(g_dbus_connection_call_sync(bus_.get(), "org.freedesktop.DBus",
                                                    "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                    method, params, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                    kBusCallTimeoutMs, stop_.get(), err.out()));
    };
    if (VariantPtr owned = ask("NameHasOwner", g_variant_new("(s)", kRegistryName)); owned) {
      gboolean has = FALSE;
      g_variant_get(owned.get(), "(b)", &has);
      if (has) return true;
    }
    VariantPtr names = ask("ListActivatableNames", nullptr);
    if (!names) return false;
    GVariantIter* it = nullptr;
    g_variant_get(names.get(), "(as)", &it);
    bool found = false;
    const gchar* name;
    while (g_variant_iter_next(it, "&s", &name)) found = found || g_str_equal(name, kRegistryName);
    g_variant_iter_free(it);
    return found;
  }

  void connect() {
    GErrorSlot err;
    if (!bus_) bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, stop_.get(), err.out()));
    if (!bus_) {
      logDebug(std::string("desktop calendars: no session bus: ") + err.message());
      return publish();
    }
    // A desktop without Evolution Data Server is an ordinary one: said nowhere but the debug
    // log, and its calendars are read once the server's name appears.
    auto noServer = [this] {
      logDebug("desktop calendars: no calendar server on this desktop");
      if (!watch_) {
        watch_ = g_bus_watch_name_on_connection(
            bus_.get(), kRegistryName, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer data) noexcept {
              static_cast<EdsCalendars*>(data)->rescanSoon_.start(
                  0, [self = static_cast<EdsCalendars*>(data)] {
                    g_bus_unwatch_name(self->watch_);
                    self->watch_ = 0;
                    self->connect();
                  });
            },
            nullptr, this, nullptr);
      }
      return publish();
    };
    if (!registryReachable()) return noServer();
    registry_.reset(e_source_registry_new_sync(stop_.get(), err.out()));
    if (!registry_) {
      // The bus knows the server's name (a package brought its service file) but cannot start
      // it: the server itself is not installed.
      if (err.get() && err.get()->domain == G_DBUS_ERROR &&
          (err.get()->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED ||
           err.get()->code == G_DBUS_ERROR_SPAWN_FAILED ||
           err.get()->code == G_DBUS_ERROR_SPAWN_FILE_INVALID ||
           err.get()->code == G_DBUS_ERROR_SERVICE_UNKNOWN))
        return noServer();
      if (!g_cancellable_is_cancelled(stop_.get()))
        logWarning(std::string("desktop calendars: the source registry did not answer: ") +
                   err.message());
      return publish();
    }
    for (const char* signal : {"source-added", "source-removed", "source-changed", "source-enabled",
                               "source-disabled"}) {
      g_signal_connect_swapped(
          registry_.get(), signal, G_CALLBACK(+[](EdsCalendars* self) noexcept {
            // Several signals come for one change: one look at the list.
            if (!self->rescanSoon_.running())
              self->rescanSoon_.start(kChangeDelayMs, [self] { self->rescan(); });
          }),
          this);
    }
    g_signal_connect_swapped(
        registry_.get(), "credentials-required",
        G_CALLBACK(+[](EdsCalendars* self, ESource* source, ESourceCredentialsReason reason,
                       const gchar*, GTlsCertificateFlags, const GError* error) noexcept {
          self->credentialsRequired(source, reason, error);
        }),
        this);
    if (ICalTimezone* zone = e_cal_util_get_system_timezone(); zone) local_ = zone;
    window_.start(kWindowMoveMs, [this] { moveWindow(); });
    rescan();
  }

  void rescan() {
    if (!registry_) return publish();
    GObjectPtr<ESource> builtin(e_source_registry_ref_builtin_calendar(registry_.get()));
    const std::string personalUid = builtin ? e_source_get_uid(builtin.get()) : "";
    GList* sources = e_source_registry_list_enabled(registry_.get(), E_SOURCE_EXTENSION_CALENDAR);
    std::set<std::string> seen;
    for (GList* l = sources; l; l = l->next) {
      auto* source = static_cast<ESource*>(l->data);
      CalendarInfo info = describeSource(registry_.get(), source, personalUid);
      seen.insert(info.id);
      auto& t = calendars_[info.id];
      if (!t) {
        t = std::make_unique<Tracked>();
        t->owner = this;
        t->source.reset(static_cast<ESource*>(g_object_ref(source)));
      }
      t->state.info = std::move(info);
      const bool want = followed_.contains(t->state.info.id);
      if (want && !t->state.followed) {
        t->state.followed = true;
        open(*t);
      } else if (!want && t->state.followed) {
        t->close();
        CalendarState idle;
        idle.info = t->state.info;
        t->state = std::move(idle);
      } else if (want && t->reread && t->client) {
        read(*t);
      }
      t->reread = false;
    }
    g_list_free_full(sources, g_object_unref);
    std::erase_if(calendars_, [&](const auto& kv) { return !seen.contains(kv.first); });
    publish();
  }

  void open(Tracked& t) {
    GErrorSlot err;
    // Not waiting for a remote calendar to go online (-1): its cache is read now and the view
    // tells what its next sync brings.
    EClient* client = e_cal_client_connect_sync(t.source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                                static_cast<guint32>(-1), stop_.get(), err.out());
    if (!client) {
      t.state.error = err.message();
      return retryLater(t);
    }
    t.client.reset(E_CAL_CLIENT(client));
    if (local_) e_cal_client_set_default_timezone(t.client.get(), local_);
    g_signal_connect_swapped(t.client.get(), "backend-died",
                             G_CALLBACK(+[](Tracked* t) noexcept { t->owner->died(*t); }), &t);
    // A remote calendar says when it cannot reach its server (the network is down, the server
    // refused, the account needs signing in again); its cached events stay.
    g_signal_connect_swapped(t.client.get(), "notify::online", G_CALLBACK(+[](Tracked* t) noexcept {
                               t->owner->onlineChanged(*t);
                               t->owner->publish();
                             }),
                             &t);
    g_signal_connect_swapped(t.source.get(), "notify::connection-status",
                             G_CALLBACK(+[](Tracked* t) noexcept {
                               if (e_source_get_connection_status(t->source.get()) !=
                                   E_SOURCE_CONNECTION_STATUS_CONNECTED)
                                 return;
                               t->offline.clear();
                               t->owner->read(*t);
                               t->owner->publish();
                             }),
                             &t);
    if (!startView(t)) return;
    t.retryMs = kRetryFirstMs;
    read(t);
    onlineChanged(t);
  }

  void onlineChanged(Tracked& t) {
    if (!t.client) return;
    if (!e_client_is_online(E_CLIENT(t.client.get()))) {
      t.offline = "offline: showing what was synced last";
    } else if (t.offline.starts_with("offline")) {
      t.offline.clear();
      read(t);
    }
  }

  // The server asks the desktop for a calendar's credentials, or says why it could not connect.
  void credentialsRequired(ESource* source, ESourceCredentialsReason reason, const GError* error) {
    auto it = calendars_.find(e_source_get_uid(source));
    if (it == calendars_.end() || !it->second->state.followed) return;
    std::string& said = it->second->offline;
    // The server says "rejected" also when it could not connect at all: the error tells.
    const bool unreachable =
        error && (error->domain == G_IO_ERROR || error->domain == G_RESOLVER_ERROR);
    if (unreachable) {
      said = std::string("cannot reach its server: ") + error->message;
    } else if (reason == E_SOURCE_CREDENTIALS_REASON_SSL_FAILED) {
      said = "its server's certificate is not trusted";
    } else if (reason == E_SOURCE_CREDENTIALS_REASON_REQUIRED ||
               reason == E_SOURCE_CREDENTIALS_REASON_REJECTED) {
      said = "needs signing in again (in Online Accounts or Evolution)";
    } else {
      said = error && error->message && *error->message
                 ? std::string("cannot reach its server: ") + error->message
                 : "cannot reach its server";
    }
    publish();
  }

  bool startView(Tracked& t) {
    GErrorSlot err;
    ECalClientView* view = nullptr;
    const std::string query = occursInQuery(meetingWindow(nowMs()));
    if (!e_cal_client_get_view_sync(t.client.get(), query.c_str(), &view, stop_.get(), err.out())) {
      t.state.error = err.message();
      t.close();
      retryLater(t);
      return false;
    }
    t.view.reset(view);
    // The occurrences are read in full right after; the view only tells of changes.
    e_cal_client_view_set_flags(view, E_CAL_CLIENT_VIEW_FLAGS_NONE, nullptr);
    for (const char* signal : {"objects-added", "objects-modified", "objects-removed"}) {
      g_signal_connect_swapped(view, signal, G_CALLBACK(+[](Tracked* t) noexcept {
                                 if (!t->changed.running())
                                   t->changed.start(kViewDelayMs, [t] {
                                     t->owner->read(*t);
                                     t->owner->publish();
                                   });
                               }),
                               &t);
    }
    e_cal_client_view_start(view, err.out());
    if (err.get()) {
      t.state.error = err.message();
      t.close();
      retryLater(t);
      return false;
    }
    return true;
  }

  struct Gather {
    std::vector<Occurrence>* out;
    const std::set<std::string>* properties;
    ICalTimezone* local;
  };

  static gboolean instance(ICalComponent* comp, ICalTime* start, ICalTime* end, gpointer data,
                           GCancellable*, GError**) noexcept {
    auto* g = static_cast<Gather*>(data);
    if (g->out->size() >= kMaxOccurrences) return FALSE;
    if (i_cal_component_get_status(comp) == I_CAL_STATUS_CANCELLED) return TRUE;
    try {
      Occurrence o;
      const char* uid = i_cal_component_get_uid(comp);
      const char* summary = i_cal_component_get_summary(comp);
      o.uid = clipUtf8(uid ? uid : "", kTitleLimit);
      o.title = clipUtf8(summary ? summary : "", kTitleLimit);
      o.allDay = i_cal_time_is_date(start);
      o.start = instantMs(start, g->local);
      o.end = std::max(o.start, instantMs(end, g->local));
      for (GObjectPtr<ICalProperty> p(i_cal_component_get_first_property(comp, I_CAL_ANY_PROPERTY));
           p; p.reset(i_cal_component_get_next_property(comp, I_CAL_ANY_PROPERTY))) {
        CharPtr name(i_cal_property_get_property_name(p.get()));
        if (!name || !g->properties->contains(name.get())) continue;
        CharPtr value(i_cal_property_get_value_as_string(p.get()));
        if (value) o.props.emplace_back(name.get(), clipUtf8(value.get(), kValueLimit));
      }
      g->out->push_back(std::move(o));
    } catch (const std::exception&) {
      return FALSE;
    }
    return TRUE;
  }

  void read(Tracked& t) {
    if (!t.client) return;
    const Window w = meetingWindow(nowMs());
    std::vector<Occurrence> out;
    Gather g{&out, &properties_, local_};
    e_cal_client_generate_instances_sync(t.client.get(), static_cast<time_t>(w.startMs / 1000),
                                         static_cast<time_t>(w.endMs / 1000), stop_.get(), instance,
                                         &g);
    if (g_cancellable_is_cancelled(stop_.get())) return;
    std::stable_sort(out.begin(), out.end(),
                     [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; });
    t.state.occurrences = std::move(out);
    t.state.loaded = true;
    t.state.error.clear();
  }

  void died(Tracked& t) {
    t.close();
    t.state.error = "the desktop's calendar service stopped";
    retryLater(t);
    publish();
  }

  void retryLater(Tracked& t) {
    const guint ms = t.retryMs;
    t.retryMs = std::min(t.retryMs * 2, kRetryLastMs);
    t.retry.start(ms, [this, &t] {
      if (!t.state.followed || t.client) return;
      open(t);
      publish();
    });
  }

  void moveWindow() {
    window_.start(kWindowMoveMs, [this] { moveWindow(); });
    for (auto& [id, t] : calendars_) {
      if (!t->client) continue;
      t->dropView();
      if (startView(*t)) read(*t);
    }
    publish();
  }

  void publish() {
    std::vector<CalendarState> list;
    for (const auto& [id, t] : calendars_) {
      list.push_back(t->state);
      if (list.back().error.empty() && !t->offline.empty())
        list.back().error = clipUtf8(t->offline, kTitleLimit);
    }
    // The Personal calendar first, then by account and name.
    std::stable_sort(list.begin(), list.end(), [](const CalendarState& a, const CalendarState& b) {
      return std::tuple(!a.info.personal, a.info.account, a.info.name) <
             std::tuple(!b.info.personal, b.info.account, b.info.name);
    });
    Json next = describe(static_cast<bool>(registry_), list);
    {
      std::lock_guard lock(mutex_);
      // The first is said even when it is the state before: a calendar server was looked for.
      if (next == state_ && published_) return;
      state_ = next;
      published_ = true;
    }
    emit_(next);
  }

  const std::function<void(const Json&)> emit_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  Json state_;  // under mutex_
  bool published_ = false;

  // Worker thread only, from here on.
  MainContextPtr context_{g_main_context_new()};
  MainLoopPtr loop_{g_main_loop_new(context_.get(), FALSE)};
  GObjectPtr<GCancellable> stop_{g_cancellable_new()};
  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<ESourceRegistry> registry_;
  guint watch_ = 0;
  ICalTimezone* local_ = nullptr;  // libecal's, not ours
  std::set<std::string> followed_;
  std::set<std::string> properties_;
  std::map<std::string, std::unique_ptr<Tracked>> calendars_;
  Timer rescanSoon_;
  Timer window_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<DesktopCalendars> followEvolutionCalendars(std::function<void(const Json&)> emit) {
  return std::make_unique<EdsCalendars>(std::move(emit));
}

}  // namespace vorlin::calendars
