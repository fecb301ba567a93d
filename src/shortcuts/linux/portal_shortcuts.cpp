#include "shortcuts/linux/portal_shortcuts.h"

#include <glib-unix.h>

#include <functional>
#include <memory>
#include <string>

#include "base/glib_handles.h"
#include "base/identity.h"

namespace vorlin::shortcuts {
namespace {

constexpr const char* kBus = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kIface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kIds[HotkeyState::kSlots] = {"mute-microphones", "camera-notes",
                                                   "push-to-talk"};
constexpr const char* kDescriptions[HotkeyState::kSlots] = {
    "Mute or unmute every microphone", "Start, pause or resume the camera notes",
    "Hold to talk while the microphones are muted"};

using Done = std::function<void(uint32_t response, GVariant* results)>;

// The first choice of a list that the portal notation can name.
const Hotkey* usableChoice(const std::vector<Hotkey>& choices) {
  // The pointer leads into the caller's list, which must outlive it.
  for (const Hotkey& k : choices) {
    if (k.vk != 0 && portalTrigger(k)) return &k;
  }
  return nullptr;
}

class PortalClient {
 public:
  PortalClient(ShortcutThread& t, GDBusConnection* bus) : t_(t), bus_(bus) {
    // Request and session paths carry our unique name without its colon, dots as underscores.
    std::string unique = g_dbus_connection_get_unique_name(bus) + 1;
    // The unique name ":1.42" becomes "1_42".
    for (char& ch : unique) {
      if (ch == '.') ch = '_';
    }
    sender_ = unique;
  }

  ~PortalClient() {
    for (guint id : {activated_, deactivated_, changed_, closed_}) {
      if (id) g_dbus_connection_signal_unsubscribe(bus_, id);
    }
  }

  void run(GMainContext* ctx) {
    loop_.reset(g_main_loop_new(ctx, FALSE));
    activated_ = subscribe(kIface, "Activated", nullptr, &PortalClient::onActivated);
    deactivated_ = subscribe(kIface, "Deactivated", nullptr, &PortalClient::onDeactivated);
    changed_ = subscribe(kIface, "ShortcutsChanged", nullptr, &PortalClient::onChanged);
    watch_ = g_bus_watch_name_on_connection(bus_, kBus, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                            &PortalClient::onPortalGone, this, nullptr);
    SourcePtr wake(g_unix_fd_source_new(t_.wake.fd(), G_IO_IN));
    g_source_set_callback(
        wake.get(), G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer self) noexcept -> gboolean {
          auto* p = static_cast<PortalClient*>(self);
          p->t_.wake.drain();
          if (p->t_.stopping) {
            g_main_loop_quit(p->loop_.get());
            return G_SOURCE_CONTINUE;
          }
          p->registerBoth();
          return G_SOURCE_CONTINUE;
        }),
        this, nullptr);
    g_source_attach(wake.get(), ctx);
    registerBoth();
    t_.running = true;
    g_main_loop_run(loop_.get());
    t_.running = false;
    endHolds();  // the portal went away or the thread ends: no Deactivated will come
    g_source_destroy(wake.get());
    g_bus_unwatch_name(watch_);
    loop_.reset();
  }

 private:
  using SignalHandler = void (PortalClient::*)(GVariant*);

  guint subscribe(const char* iface, const char* member, const char* path, SignalHandler h) {
    auto* holder = new std::pair<PortalClient*, SignalHandler>(this, h);
    return g_dbus_connection_signal_subscribe(
        bus_, kBus, iface, member, path ? path : kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* params, gpointer data) noexcept {
          auto* hp = static_cast<std::pair<PortalClient*, SignalHandler>*>(data);
          (hp->first->*hp->second)(params);
        },
        holder,
        [](gpointer data) noexcept {
          delete static_cast<std::pair<PortalClient*, SignalHandler>*>(data);
        });
  }

  // The counter does not restart within a client, so a request and a session never share a token:
  // the first registration uses "vorlin1" for the session and "vorlin2" for the request.
  std::string nextToken() { return "vorlin" + std::to_string(++tokens_); }

  // Calls a portal method that answers through a request object's Response signal. `params`
  // receives the handle token to put among its options.
  void request(const char* method, const std::function<GVariant*(const std::string& token)>& params,
               Done done) {
    std::string token = nextToken();
    std::string handle = std::string(kPath) + "/request/" + sender_ + "/" + token;
    struct Pending {
      PortalClient* self;
      Done done;
      guint sub = 0;
    };
    // Owned by the subscription: freed when it ends, answered or not.
    auto* pending = new Pending{this, std::move(done)};
    // Subscribed before the call, so a quick answer is never missed.
    pending->sub = g_dbus_connection_signal_subscribe(
        bus_, kBus, "org.freedesktop.portal.Request", "Response", handle.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* params, gpointer data) noexcept {
          auto* p = static_cast<Pending*>(data);
          guint32 response = 2;
          GVariant* results = nullptr;
          g_variant_get(params, "(u@a{sv})", &response, &results);
          p->done(response, results);
          g_variant_unref(results);
          g_dbus_connection_signal_unsubscribe(bus, p->sub);
        },
        pending, [](gpointer p) noexcept { delete static_cast<Pending*>(p); });
    g_dbus_connection_call(
        bus_, kBus, kPath, kIface, method, params(token), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) noexcept {
          auto* p = static_cast<Pending*>(data);
          GError* err = nullptr;
          GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &err);
          if (r) {
            g_variant_unref(r);
            return;  // the answer comes as Response
          }
          g_error_free(err);
          // Refused: no Response will come.
          p->done(2, nullptr);
          g_dbus_connection_signal_unsubscribe(G_DBUS_CONNECTION(source), p->sub);
        },
        pending);
  }

  // The result is a floating reference, taken over by the message it is put in.
  static GVariant* tokenOptions(const std::string& token) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    return g_variant_builder_end(&b);
  }

  void closeSession(const std::string& handle) {
    if (handle.empty()) return;
    // Nobody waits for the answer: the client has already let go of this session.
    g_dbus_connection_call(bus_, kBus, handle.c_str(), "org.freedesktop.portal.Session", "Close",
                           nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }

  // A key held now may never be said to go up (its session ends, its keys change): when in
  // doubt, the hold ends.
  void endHolds() {
    for (int slot = 0; slot < HotkeyState::kSlots; ++slot) {
      if (!presses_.held(slot)) continue;
      presses_.release(slot);
      if (t_.released) t_.released(slot);
    }
  }

  // A new session with every shortcut; a registration still under way is forgotten.
  void registerBoth() {
    endHolds();
    uint64_t asked = t_.state.requested();
    uint64_t epoch = ++epoch_;
    if (closed_) g_dbus_connection_signal_unsubscribe(bus_, closed_);
    closed_ = 0;
    closeSession(session_);
    session_.clear();
    std::string sessionToken = nextToken();
    request(
        "CreateSession",
        [&](const std::string& token) {
          // KDE Plasma 5.27 registers the shortcuts named here (an earlier draft of the portal)
          // and nothing given to BindShortcuts, which opens its settings instead; portals that
          // follow the current form pass this over.
          GVariantDict dict;
          g_variant_dict_init(&dict, nullptr);
          g_variant_dict_insert(&dict, "handle_token", "s", token.c_str());
          g_variant_dict_insert(&dict, "session_handle_token", "s", sessionToken.c_str());
          if (GVariant* list = shortcutList())
            g_variant_dict_insert_value(&dict, "shortcuts", list);
          return g_variant_new("(@a{sv})", g_variant_dict_end(&dict));
        },
        [this, epoch, asked](uint32_t response, GVariant* results) {
          const char* handle = nullptr;
          if (results) g_variant_lookup(results, "session_handle", "&s", &handle);
          if (epoch != epoch_) {  // a newer registration took over meanwhile
            if (handle) closeSession(handle);
            return;
          }
          if (response != 0 || handle == nullptr) {
            finish(asked, nullptr);
            return;
          }
          session_ = handle;
          closed_ = subscribe("org.freedesktop.portal.Session", "Closed", session_.c_str(),
                              &PortalClient::onClosed);
          if (GVariant* bound = boundIn(results)) {  // registered with the session (KDE 5.27)
            finish(asked, bound);
            g_variant_unref(bound);
            return;
          }
          bind(epoch, asked);
        });
  }

  // The portal's list of shortcuts in `results` when it bound any of them; else null.
  static GVariant* boundIn(GVariant* results) {
    GVariant* list = results
                         ? g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))
                         : nullptr;
    if (list == nullptr) return nullptr;
    GVariantIter it;
    g_variant_iter_init(&it, list);
    const char* id;
    GVariant* props;
    bool any = false;
    // Runs to the end even after a match: g_variant_iter_loop frees props on its next step, and
    // leaving early would leak it.
    while (g_variant_iter_loop(&it, "(&s@a{sv})", &id, &props)) {
      const char* trigger = nullptr;
      // A shortcut listed with an empty trigger has no keys and does not count as bound.
      if (g_variant_lookup(props, "trigger_description", "&s", &trigger) && trigger[0]) any = true;
    }
    if (!any) {
      g_variant_unref(list);
      return nullptr;
    }
    return list;
  }

  // The shortcuts as the portal names them (floating), or null when none has usable keys.
  GVariant* shortcutList() {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    bool any = false;
    for (int slot = 0; slot < HotkeyState::kSlots; ++slot) {
      auto choices = t_.state.choices(slot);
      const Hotkey* k = usableChoice(choices);
      auto trigger = k ? portalTrigger(*k) : std::nullopt;
      if (!trigger) continue;
      GVariantBuilder props;
      g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&props, "{sv}", "description",
                            g_variant_new_string(kDescriptions[slot]));
      g_variant_builder_add(&props, "{sv}", "preferred_trigger",
                            g_variant_new_string(trigger->c_str()));
      g_variant_builder_add(&list, "(s@a{sv})", kIds[slot], g_variant_builder_end(&props));
      any = true;
    }
    if (!any) {
      g_variant_builder_clear(&list);
      return nullptr;
    }
    return g_variant_builder_end(&list);
  }

  void bind(uint64_t epoch, uint64_t asked) {
    GVariant* shortcuts = shortcutList();
    if (shortcuts == nullptr) {
      finish(asked, nullptr);
      return;
    }
    // Until the answer: a desktop may ask the user first, and take its time.
    markAsking();
    std::string session = session_;
    request(
        "BindShortcuts",
        [&](const std::string& token) {
          return g_variant_new("(o@a(sa{sv})s@a{sv})", session.c_str(), shortcuts, "",
                               tokenOptions(token));
        },
        [this, epoch, asked](uint32_t response, GVariant* results) {
          if (epoch != epoch_) return;
          // The list says what is bound, whatever the response: GNOME answers 2 after the
          // user added the shortcuts in its dialog. Nothing bound on 0 is keys taken; on
          // anything else, the desktop or the user said no.
          GVariant* bound =
              response == 0 && results
                  ? g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))
                  : boundIn(results);
          if (response != 0 && bound == nullptr) {
            g_warning("shortcuts: the desktop bound none of the shortcuts (response %u)", response);
            declined_ = true;
          }
          finish(asked, bound);
          if (bound) g_variant_unref(bound);
        });
  }

  // Each shortcut the bind asks for, while the desktop has not answered.
  void markAsking() {
    for (int slot = 0; slot < HotkeyState::kSlots; ++slot) {
      auto choices = t_.state.choices(slot);
      if (const Hotkey* k = usableChoice(choices))
        t_.state.setStatus(slot, {k->label, false, "", "asking"});
    }
    if (t_.registered) t_.registered();
  }

  // Stores every status from the portal's list of bound shortcuts (none: nothing is bound).
  void applyBound(GVariant* bound) {
    for (int slot = 0; slot < HotkeyState::kSlots; ++slot) {
      auto choices = t_.state.choices(slot);
      HotkeyStatus status{choices.empty() ? "" : choices.front().label, false};
      const Hotkey* k = usableChoice(choices);
      if (k) status.label = k->label;
      if (k && declined_) status.desktop = "declined";
      GVariantIter it;
      const char* id;
      GVariant* props;
      if (bound) {
        g_variant_iter_init(&it, bound);
        while (g_variant_iter_loop(&it, "(&s@a{sv})", &id, &props)) {
          const char* trigger = nullptr;
          if (std::string(id) == kIds[slot] &&
              g_variant_lookup(props, "trigger_description", "&s", &trigger) && trigger[0]) {
            // The desktop has the last word on the keys: show what it says to press.
            status = {trigger, true, "portal"};
          }
        }
      }
      t_.state.setStatus(slot, status);
    }
  }

  void finish(uint64_t asked, GVariant* bound) {
    applyBound(bound);
    declined_ = false;
    t_.state.markRegistered(asked);
    if (t_.registered) t_.registered();
  }

  int slotOf(GVariant* params, bool* ours) {
    const char* session = nullptr;
    const char* id = nullptr;
    g_variant_get_child(params, 0, "&o", &session);
    g_variant_get_child(params, 1, "&s", &id);
    *ours = !session_.empty() && session_ == session;
    for (int slot = 0; slot < HotkeyState::kSlots; ++slot) {
      if (std::string(id) == kIds[slot]) return slot;
    }
    return -1;
  }

  void onActivated(GVariant* params) {
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(osta{sv})"))) return;
    bool ours = false;
    int slot = slotOf(params, &ours);
    // The filter comes last, so signals of other sessions or unknown ids do not change its record
    // of held keys.
    if (ours && slot >= 0 && presses_.press(slot)) t_.pressed(slot);
  }

  void onDeactivated(GVariant* params) {
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(osta{sv})"))) return;
    bool ours = false;
    int slot = slotOf(params, &ours);
    if (!ours || slot < 0) return;
    presses_.release(slot);
    if (t_.released) t_.released(slot);
  }

  // The user changed the keys in the desktop's settings.
  void onChanged(GVariant* params) {
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(oa(sa{sv}))"))) return;
    const char* session = nullptr;
    GVariant* bound = nullptr;
    g_variant_get(params, "(&o@a(sa{sv}))", &session, &bound);
    if (session_ == session) {
      // No request number is marked here, because the change came from the desktop and nobody
      // asked for it.
      applyBound(bound);
      if (t_.registered) t_.registered();
    }
    g_variant_unref(bound);
  }

  void onClosed(GVariant*) {
    endHolds();
    session_.clear();
    applyBound(nullptr);
    if (t_.registered) t_.registered();
  }

  static void onPortalGone(GDBusConnection*, const gchar*, gpointer self) noexcept {
    auto* p = static_cast<PortalClient*>(self);
    p->endHolds();
    p->session_.clear();
    g_main_loop_quit(p->loop_.get());
  }

  ShortcutThread& t_;
  GDBusConnection* bus_;
  MainLoopPtr loop_;
  std::string sender_;
  std::string session_;
  uint64_t tokens_ = 0;
  uint64_t epoch_ = 0;
  bool declined_ = false;  // the answer to the last bind bound nothing
  guint activated_ = 0, deactivated_ = 0, changed_ = 0, closed_ = 0, watch_ = 0;
  PressFilter presses_;
};

}  // namespace

bool portalOffersShortcuts(GDBusConnection* bus) {
  VariantPtr r(g_dbus_connection_call_sync(bus, kBus, kPath, "org.freedesktop.DBus.Properties",
                                           "Get", g_variant_new("(ss)", kIface, "version"),
                                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000,
                                           nullptr, nullptr));
  // The version itself does not matter: an error, a missing interface or five seconds without an
  // answer gives null and so false.
  return r != nullptr;
}

void askPortalOffersShortcuts(GDBusConnection* bus, std::atomic<bool>* offered) {
  g_dbus_connection_call(
      bus, kBus, kPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kIface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) noexcept {
        VariantPtr r(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, nullptr));
        if (r) static_cast<std::atomic<bool>*>(data)->store(true);
      },
      offered);
}

void runPortalShortcuts(ShortcutThread& t, GDBusConnection* bus) {
  // Newer portals learn who a program outside a sandbox is from this call, by the id of its
  // desktop entry (which must be installed: else the desktop drops the shortcuts); older ones
  // lack it.
  GError* raw = nullptr;
  VariantPtr registered(
      g_dbus_connection_call_sync(bus, kBus, kPath, "org.freedesktop.host.portal.Registry",
                                  "Register", g_variant_new("(sa{sv})", kDesktopId, nullptr),
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &raw));
  ErrorPtr error(raw);
  if (error && !g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) &&
      !g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE)) {
    g_warning("shortcuts: the desktop portal did not take the app's id %s: %s", kDesktopId,
              error->message);
  }
  PortalClient client(t, bus);
  client.run(g_main_context_get_thread_default());
}

}  // namespace vorlin::shortcuts
