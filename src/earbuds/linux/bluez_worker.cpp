#include "earbuds/linux/bluez_worker.h"

#include <gio/gio.h>

#include <algorithm>
#include <set>

#include "base/bus_worker.h"
#include "base/glib_handles.h"
#include "base/log.h"

namespace vorlin::earbuds {
namespace {

constexpr const char* kBluez = "org.bluez";
constexpr const char* kAdapter = "org.bluez.Adapter1";
constexpr const char* kDevice = "org.bluez.Device1";
constexpr const char* kBattery = "org.bluez.Battery1";
constexpr uint16_t kApple = 0x004c;
// BlueZ answers at once; one that does not is treated as a failed call.
constexpr int kCallTimeoutMs = 3000;
// Stopping the discovery at quit waits no longer than this.
constexpr int kStopTimeoutMs = 1000;
constexpr size_t kNameLimit = 248;  // the longest Bluetooth name

void freeObjects(GList* l) { g_list_free_full(l, g_object_unref); }
using ObjectList = Handle<GList, freeObjects>;

VariantPtr cached(GDBusProxy* proxy, const char* name) {
  return VariantPtr(proxy ? g_dbus_proxy_get_cached_property(proxy, name) : nullptr);
}

GObjectPtr<GDBusProxy> interfaceOf(GDBusObject* object, const char* iface) {
  return GObjectPtr<GDBusProxy>(
      reinterpret_cast<GDBusProxy*>(g_dbus_object_get_interface(object, iface)));
}

std::string text(GDBusProxy* proxy, const char* name) {
  VariantPtr v = cached(proxy, name);
  if (!v || !g_variant_is_of_type(v.get(), G_VARIANT_TYPE_STRING)) return {};
  std::string s = g_variant_get_string(v.get(), nullptr);
  if (s.size() > kNameLimit) {
    size_t cut = kNameLimit;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s.resize(cut);
  }
  return s;
}

bool flag(GDBusProxy* proxy, const char* name) {
  VariantPtr v = cached(proxy, name);
  return v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_BOOLEAN) &&
         g_variant_get_boolean(v.get());
}

bool has(GVariant* changes, const char* key) {
  VariantPtr v(changes ? g_variant_lookup_value(changes, key, nullptr) : nullptr);
  return static_cast<bool>(v);
}

// The device as BlueZ describes it: its alias (the name the user sees, which is the device's own
// name unless the user renamed it), connection, class, services, battery.
SystemDevice describe(GDBusObject* object) {
  SystemDevice d;
  auto device = interfaceOf(object, kDevice);
  d.name = text(device.get(), "Alias");
  if (d.name.empty()) d.name = text(device.get(), "Name");
  if (d.name.empty()) d.name = text(device.get(), "Address");
  d.connected = flag(device.get(), "Connected");
  if (VariantPtr c = cached(device.get(), "Class");
      c && g_variant_is_of_type(c.get(), G_VARIANT_TYPE_UINT32)) {
    d.deviceClass = g_variant_get_uint32(c.get());
  }
  if (VariantPtr u = cached(device.get(), "UUIDs");
      u && g_variant_is_of_type(u.get(), G_VARIANT_TYPE_STRING_ARRAY)) {
    GVariantIter it;
    g_variant_iter_init(&it, u.get());
    const gchar* s;
    while (g_variant_iter_next(&it, "&s", &s)) d.uuids.emplace_back(s);
  }
  d.modalias = text(device.get(), "Modalias");
  auto battery = interfaceOf(object, kBattery);
  if (VariantPtr p = cached(battery.get(), "Percentage");
      p && g_variant_is_of_type(p.get(), G_VARIANT_TYPE_BYTE)) {
    d.battery = std::min<int>(g_variant_get_byte(p.get()), 100);
  }
  return d;
}

std::optional<Heard> heard(GDBusProxy* device) {
  VariantPtr data = cached(device, "ManufacturerData");
  VariantPtr rssi = cached(device, "RSSI");
  return readAdvertisement(data.get(), rssi.get());
}

}  // namespace

std::optional<Heard> readAdvertisement(GVariant* data, GVariant* rssi) {
  if (!rssi || !g_variant_is_of_type(rssi, G_VARIANT_TYPE_INT16) || !data ||
      !g_variant_is_of_type(data, G_VARIANT_TYPE("a{qv}"))) {
    return std::nullopt;
  }
  GVariantIter it;
  g_variant_iter_init(&it, data);
  guint16 company;
  GVariant* value;
  while (g_variant_iter_next(&it, "{qv}", &company, &value)) {
    VariantPtr owned(value);
    if (company != kApple || !g_variant_is_of_type(value, G_VARIANT_TYPE_BYTESTRING)) continue;
    gsize n = 0;
    auto* bytes = static_cast<const uint8_t*>(g_variant_get_fixed_array(value, &n, 1));
    return Heard{std::vector<uint8_t>(bytes, bytes + n), g_variant_get_int16(rssi)};
  }
  return std::nullopt;
}

class BluezWorker::Loop final : public BusWorker {
 public:
  Loop(std::string address, BluezHooks hooks)
      : BusWorker({"vorlin-earbuds", "Bluetooth devices", G_BUS_TYPE_SYSTEM, std::move(address),
                   kCallTimeoutMs}),
        now_(hooks.now ? std::move(hooks.now) : [] { return Clock::now(); }),
        store_(std::move(hooks.emit)) {
    start();
  }
  ~Loop() override { stop(); }

  Json status() const { return store_.status(); }

  void lookAgain() {
    invoke([this] { rebuild(); });
  }

 private:
  void connected() override {
    // The manager follows BlueZ's objects, and BlueZ itself leaving and coming back.
    GErrorSlot merr;
    manager_.reset(g_dbus_object_manager_client_new_sync(
        bus(), G_DBUS_OBJECT_MANAGER_CLIENT_FLAGS_NONE, kBluez, "/", nullptr, nullptr, nullptr,
        connecting(), merr.out()));
    if (!manager_) {
      if (!stopping()) logWarning(std::string("earbuds: cannot follow BlueZ: ") + merr.message());
      return;
    }
    auto* m = manager_.get();
    g_signal_connect(m, "object-added", G_CALLBACK(&Loop::onObjectAdded), this);
    g_signal_connect(m, "object-removed", G_CALLBACK(&Loop::onObjectRemoved), this);
    g_signal_connect(m, "interface-added", G_CALLBACK(&Loop::onInterfaceAdded), this);
    g_signal_connect(m, "interface-removed", G_CALLBACK(&Loop::onInterfaceRemoved), this);
    g_signal_connect(m, "interface-proxy-properties-changed",
                     G_CALLBACK(&Loop::onPropertiesChanged), this);
    g_signal_connect(m, "notify::name-owner", G_CALLBACK(&Loop::onOwner), this);
    adaptersChanged();
    rebuild();
  }

  void ending() override {
    stopDiscovery();
    if (ageOut_) g_source_destroy(ageOut_.get());
    ageOut_.reset();
    cancelRetry();
  }

  void ended() override {
    if (manager_) g_signal_handlers_disconnect_by_data(manager_.get(), this);
    manager_.reset();
  }

  // --- the discovery ----------------------------------------------------------------------

  // The adapter that discovers: the one doing it while it stays powered, else the first powered
  // one by path.
  std::string poweredAdapter() const {
    std::string best;
    ObjectList objects(g_dbus_object_manager_get_objects(manager_.get()));
    for (GList* l = objects.get(); l; l = l->next) {
      auto* object = G_DBUS_OBJECT(l->data);
      auto adapter = interfaceOf(object, kAdapter);
      if (!adapter || !flag(adapter.get(), "Powered")) continue;
      std::string path = g_dbus_object_get_object_path(object);
      if (path == scanning_) return path;
      if (best.empty() || path < best) best = path;
    }
    return best;
  }

  // Keeps one discovery running on a powered adapter while buds whose broadcasts it reads are
  // connected (only they take broadcast levels): started when they connect or an adapter powers
  // on or appears, ended when they leave, given up when its adapter powers off or goes (BlueZ
  // ends it then). Without such buds the radio hears nobody's phones and beacons for us.
  void adaptersChanged() {
    const std::string wanted = manager_ && budsConnected_ ? poweredAdapter() : std::string();
    if (wanted == scanning_) return;
    if (discovering_ && !scanning_.empty()) {
      call(scanning_, kAdapter, "StopDiscovery", nullptr, [](GVariant*, const GError*) {});
    }
    scanning_ = wanted;
    ++generation_;
    failures_ = 0;
    cancelRetry();
    setRadio(false);
    if (!wanted.empty()) startDiscovery(wanted, generation_);
  }

  void startDiscovery(const std::string& path, unsigned generation) {
    // Advertisements over low energy only, every one of them (buds repeat the same data with
    // new levels), without touching any device.
    GVariantBuilder filter;
    g_variant_builder_init(&filter, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&filter, "{sv}", "Transport", g_variant_new_string("le"));
    g_variant_builder_add(&filter, "{sv}", "DuplicateData", g_variant_new_boolean(TRUE));
    call(path, kAdapter, "SetDiscoveryFilter", g_variant_new("(a{sv})", &filter),
         [this, path, generation](GVariant*, const GError* err) {
           if (generation != generation_) return;
           // An older BlueZ may refuse a key; the discovery then runs with its defaults.
           if (err) logWarning(std::string("earbuds: discovery filter refused: ") + err->message);
           call(path, kAdapter, "StartDiscovery", nullptr,
                [this, path, generation](GVariant*, const GError* e) {
                  if (generation != generation_) return;
                  // "In progress": this connection's discovery already runs.
                  CharPtr remote(e && g_dbus_error_is_remote_error(e)
                                     ? g_dbus_error_get_remote_error(e)
                                     : nullptr);
                  if (e &&
                      !(remote && std::string_view(remote.get()) == "org.bluez.Error.InProgress")) {
                    // Not ready yet (just powered on, just resumed), busy, or no answer in time:
                    // tried again, less and less often.
                    logWarning(std::string("earbuds: no discovery yet: ") + e->message);
                    retryDiscovery(path, generation);
                    return;
                  }
                  failures_ = 0;
                  discovering_ = true;
                  setRadio(true);
                });
         });
  }

  // 1, 2, 4, 8, 16, then every 30 s while the adapter stays the one wanted.
  void retryDiscovery(const std::string& path, unsigned generation) {
    cancelRetry();
    const guint seconds = std::min(30u, 1u << std::min(failures_++, 5u));
    retry_.reset(g_timeout_source_new_seconds(seconds));
    struct Retry {
      Loop* self;
      std::string path;
      unsigned generation;
    };
    g_source_set_callback(
        retry_.get(),
        +[](gpointer data) noexcept -> gboolean {
          auto* r = static_cast<Retry*>(data);
          if (r->generation == r->self->generation_)
            r->self->startDiscovery(r->path, r->generation);
          return G_SOURCE_REMOVE;
        },
        new Retry{this, path, generation},
        +[](gpointer data) noexcept { delete static_cast<Retry*>(data); });
    attach(retry_.get());
  }

  void cancelRetry() {
    if (retry_) g_source_destroy(retry_.get());
    retry_.reset();
  }

  void stopDiscovery() {
    if (!discovering_ || !bus() || scanning_.empty()) return;
    discovering_ = false;
    VariantPtr r(g_dbus_connection_call_sync(
        bus(), kBluez, scanning_.c_str(), kAdapter, "StopDiscovery", nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kStopTimeoutMs, nullptr, nullptr));
  }

  void setRadio(bool on) {
    if (!on) discovering_ = false;
    if (radio_ == on) return;
    radio_ = on;
    rebuild();
  }

  void call(const std::string& path, const char* iface, const char* method, GVariant* params,
            Reply done) {
    BusWorker::call(kBluez, path, iface, method, params, std::move(done));
  }

  // --- what BlueZ tells -------------------------------------------------------------------

  // A device heard advertising: its manufacturer data may be buds'.
  // Buds repeat the same levels several times a second: only new levels build the status again
  // (the age-out timer follows the kept broadcast by itself).
  void advertised(GDBusProxy* device) {
    auto h = heard(device);
    const auto now = now_();
    if (h && snapshot_.offer(h->payload, h->rssi, now) && snapshot_.fresh(now) != shown_) rebuild();
  }

  // Only a change to a connected device (or one listed at the last look) or to an adapter can
  // change the status: the phones and beacons that come and go in a busy place cost a look at
  // themselves, not at every device.
  bool matters(GDBusObject* object) const {
    if (interfaceOf(object, kAdapter)) return true;
    if (listed_.count(g_dbus_object_get_object_path(object))) return true;
    auto device = interfaceOf(object, kDevice);
    return device && flag(device.get(), "Connected");
  }

  void changed(GDBusObject* object) {
    if (interfaceOf(object, kAdapter)) adaptersChanged();
    rebuild();
  }

  static void onObjectAdded(GDBusObjectManager*, GDBusObject* object, gpointer data) noexcept {
    auto* self = static_cast<Loop*>(data);
    if (auto device = interfaceOf(object, kDevice)) self->advertised(device.get());
    if (self->matters(object)) self->changed(object);
  }

  static void onObjectRemoved(GDBusObjectManager*, GDBusObject* object, gpointer data) noexcept {
    auto* self = static_cast<Loop*>(data);
    if (self->matters(object)) self->changed(object);
  }

  static void onInterfaceAdded(GDBusObjectManager*, GDBusObject* object, GDBusInterface* iface,
                               gpointer data) noexcept {
    auto* self = static_cast<Loop*>(data);
    auto* proxy = G_DBUS_PROXY(iface);
    if (std::string_view(g_dbus_proxy_get_interface_name(proxy)) == kDevice)
      self->advertised(proxy);
    if (self->matters(object)) self->changed(object);
  }

  static void onInterfaceRemoved(GDBusObjectManager*, GDBusObject* object, GDBusInterface* iface,
                                 gpointer data) noexcept {
    auto* self = static_cast<Loop*>(data);
    // The adapter interface itself may be the one gone.
    if (std::string_view(g_dbus_proxy_get_interface_name(G_DBUS_PROXY(iface))) == kAdapter ||
        self->matters(object)) {
      self->adaptersChanged();
      self->rebuild();
    }
  }

  static void onPropertiesChanged(GDBusObjectManagerClient*, GDBusObjectProxy*, GDBusProxy* proxy,
                                  GVariant* changes, const gchar* const*, gpointer data) noexcept {
    auto* self = static_cast<Loop*>(data);
    const std::string_view iface = g_dbus_proxy_get_interface_name(proxy);
    if (iface == kDevice) {
      if (has(changes, "ManufacturerData") || has(changes, "RSSI")) self->advertised(proxy);
      const bool listed = self->listed_.count(g_dbus_proxy_get_object_path(proxy)) > 0;
      if (has(changes, "Connected") && (listed || flag(proxy, "Connected"))) return self->rebuild();
      if (!listed) return;
      for (const char* key : {"Class", "UUIDs", "Alias", "Name", "Modalias"}) {
        if (has(changes, key)) return self->rebuild();
      }
    } else if (iface == kBattery) {
      self->rebuild();
    } else if (iface == kAdapter && has(changes, "Powered")) {
      self->adaptersChanged();
    }
  }

  // BlueZ left (its objects go with it) or came back (they come with it).
  static void onOwner(GObject*, GParamSpec*, gpointer data) noexcept {
    auto* self = static_cast<Loop*>(data);
    self->adaptersChanged();
    self->rebuild();
  }

  // --- the status -------------------------------------------------------------------------

  void rebuild() {
    std::vector<std::pair<std::string, SystemDevice>> devices;
    if (manager_) {
      ObjectList objects(g_dbus_object_manager_get_objects(manager_.get()));
      for (GList* l = objects.get(); l; l = l->next) {
        auto* object = G_DBUS_OBJECT(l->data);
        GObjectPtr<GDBusInterface> device(g_dbus_object_get_interface(object, kDevice));
        if (device) devices.emplace_back(g_dbus_object_get_object_path(object), describe(object));
      }
    }
    std::sort(devices.begin(), devices.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SystemDevice> list;
    listed_.clear();
    bool buds = false;
    for (auto& [path, d] : devices) {
      if (d.connected) listed_.insert(path);
      buds = buds || (d.connected && isAudioDevice(d) && broadcastsLevels(d));
      list.push_back(std::move(d));
    }
    if (buds != budsConnected_) {
      budsConnected_ = buds;
      adaptersChanged();
    }
    const auto now = now_();
    shown_ = snapshot_.fresh(now);
    store_.publish(statusOf(radio_, list, shown_));
    scheduleAgeOut(now);
  }

  // The broadcast leaves the status by itself: the status is built again when it does.
  void scheduleAgeOut(Clock::time_point now) {
    if (ageOut_) g_source_destroy(ageOut_.get());
    ageOut_.reset();
    auto until = snapshot_.shownUntil(now);
    if (!until) return;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
    ageOut_.reset(g_timeout_source_new(static_cast<guint>(std::max<int64_t>(ms, 1))));
    g_source_set_callback(
        ageOut_.get(),
        +[](gpointer self) noexcept -> gboolean {
          static_cast<Loop*>(self)->rebuild();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    attach(ageOut_.get());
  }

  const std::string address_;
  const std::function<Clock::time_point()> now_;
  StatusStore store_;
  BroadcastSnapshot snapshot_;
  std::optional<BudLevels> shown_;  // the broadcast in the status last built
  GObjectPtr<GDBusObjectManager> manager_;
  std::string scanning_;  // the adapter whose discovery is wanted
  unsigned generation_ = 0;
  bool discovering_ = false;
  bool radio_ = false;
  SourcePtr ageOut_;
  SourcePtr retry_;               // the next try at a discovery that failed
  std::set<std::string> listed_;  // the connected devices at the last look
  bool budsConnected_ = false;    // buds whose broadcasts the discovery reads, at the last look
  unsigned failures_ = 0;         // discoveries that failed in a row
};

BluezWorker::BluezWorker(std::string address, BluezHooks hooks)
    : loop_(std::make_unique<Loop>(std::move(address), std::move(hooks))) {}

BluezWorker::~BluezWorker() = default;

Json BluezWorker::status() const { return loop_->status(); }

void BluezWorker::lookAgain() { loop_->lookAgain(); }

}  // namespace vorlin::earbuds
