/*
 * Keeps a record of the desktop's light or dark style and accent, and serves it to the page. Once
 * the session bus is there, the portal appearing on it or a SettingChanged signal starts a read. A
 * read is a chain of asynchronous calls through call and onValue, first for the colour scheme and
 * then for the accent, sharing one heap-allocated Read. Its end adds the GTK theme's answers and
 * hands the record to update, which stores it and decides whether to emit. The command answers
 * from the stored record without waiting.
 */
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string_view>

#include "base/glib_handles.h"
#include "base/log.h"
#include "colors/colors.h"
#include "colors/colors_service.h"

namespace vorlin::colors {
namespace {

constexpr const char* kBus = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kIface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";

// Null is expected here: an accent read that failed leaves no value, and the record then counts as
// having no accent.
std::optional<Rgb> accentFrom(GVariant* v) {
  if (v == nullptr || !g_variant_is_of_type(v, G_VARIANT_TYPE("(ddd)"))) return std::nullopt;
  double r, g, b;
  g_variant_get(v, "(ddd)", &r, &g, &b);
  return validAccent(r, g, b);
}

// What the GTK theme says, for a portal without a preference or accent.
void readTheme(Appearance& a) {
  GtkSettings* s = gtk_settings_get_default();
  // GTK has no settings without a default screen; the defaults in Appearance then stand.
  if (s == nullptr) return;
  gboolean preferDark = FALSE;
  gchar* theme = nullptr;
  g_object_get(s, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &theme,
               nullptr);
  CharPtr owned(theme);
  std::string name = theme ? theme : "";
  auto endsWith = [&](std::string_view tail) {
    // The size check comes first because the subtraction would wrap for a name shorter than the
    // tail. For "Adwaita-dark" and "-dark" the comparison starts at 12 - 5 = 7, the dash.
    return name.size() >= tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
  };
  a.themeIsDark = preferDark || endsWith("-dark") || endsWith("-Dark");
  GtkWidget* probe = gtk_label_new(nullptr);
  // A new widget's reference is floating. Sinking it makes it ours, so that the unref below
  // destroys the label, which exists only to give a style context. If the theme does not define
  // the colour, themeAccent keeps its default.
  g_object_ref_sink(probe);
  GdkRGBA c;
  if (gtk_style_context_lookup_color(gtk_widget_get_style_context(probe), "theme_selected_bg_color",
                                     &c)) {
    a.themeAccent = {c.red, c.green, c.blue};
  }
  g_object_unref(probe);
}

class PortalColors final : public Service {
 public:
  explicit PortalColors(const ServiceContext& ctx)
      : events_(ctx.events), cancel_(g_cancellable_new()) {
    ctx.commands.setHandler("windows_colors", [this](const Json&) {
      handed_ = current_;
      return CommandResult::value(current_);
    });
    g_bus_get(G_BUS_TYPE_SESSION, cancel_.get(), &PortalColors::onBus, this);
  }

  ~PortalColors() override {
    // A cancelled call still runs its callback, later and with a cancelled error, so the callbacks
    // must check for that before they touch this object. The watch and the subscription hold a
    // bare pointer to it too and are removed here.
    g_cancellable_cancel(cancel_.get());
    if (watch_) g_bus_unwatch_name(watch_);
    if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
  }

 private:
  // A read's values, gathered across its calls.
  struct Read {
    PortalColors* self;
    bool notification;
    std::optional<uint32_t> scheme;
    const char* key = "color-scheme";
    const char* method = "ReadOne";
  };

  static void onBus(GObject*, GAsyncResult* res, gpointer data) noexcept {
    GErrorSlot err;
    GDBusConnection* bus = g_bus_get_finish(res, err.out());
    // On cancellation the object behind data may already be gone, so data is cast only after this
    // return.
    if (bus == nullptr) {
      if (!g_error_matches(err.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        logDebug(std::string("no session bus for the desktop's colours: ") + err.message());
      }
      return;
    }
    auto* self = static_cast<PortalColors*>(data);
    self->bus_.reset(bus);
    self->subscription_ = g_dbus_connection_signal_subscribe(
        bus, nullptr, kIface, "SettingChanged", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &PortalColors::onSettingChanged, self, nullptr);
    // Started on demand, as any client of the portal would; read whenever it (re)appears.
    self->watch_ = g_bus_watch_name_on_connection(
        bus, kBus, G_BUS_NAME_WATCHER_FLAGS_AUTO_START,
        +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) noexcept {
          static_cast<PortalColors*>(self)->read(false);
        },
        nullptr, self, nullptr);
  }

  static void onSettingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant* params, gpointer self) noexcept {
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar* ns = nullptr;
    // The namespace is borrowed from params and needs no freeing. Key and value are skipped, as
    // the read that follows asks for both settings anew.
    g_variant_get(params, "(&s&sv)", &ns, nullptr, nullptr);
    if (ns == nullptr || std::string_view(ns) != kNamespace) return;
    // Every notification is passed on, also when the values did not change.
    static_cast<PortalColors*>(self)->read(true);
  }

  // The Read travels as the call's user data, and onValue takes ownership back each time,
  // releasing it again only to make the next call.
  void read(bool notification) { call(new Read{this, notification, std::nullopt}); }

  // One setting; older portals have Read (whose value comes wrapped in one more variant),
  // newer ones ReadOne.
  void call(Read* r) {
    g_dbus_connection_call(bus_.get(), kBus, kPath, kIface, r->method,
                           g_variant_new("(ss)", kNamespace, r->key), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, 2000, cancel_.get(), &PortalColors::onValue, r);
  }

  static void onValue(GObject* bus, GAsyncResult* res, gpointer data) noexcept {
    std::unique_ptr<Read> r(static_cast<Read*>(data));
    GErrorSlot err;
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), res, err.out()));
    if (!reply) {
      if (g_error_matches(err.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // stopped
      if (g_error_matches(err.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) &&
          std::string_view(r->method) == "ReadOne") {
        // The method stays "Read" for the accent call that follows, so an older portal refuses
        // only one call per read.
        r->method = "Read";
        Read* again = r.release();
        again->self->call(again);
        return;
      }
      // No appearance settings: without a colour scheme there is nothing to report.
      if (std::string_view(r->key) == "color-scheme") return;
    }
    VariantPtr v;
    if (reply) {
      GVariant* inner = nullptr;
      g_variant_get(reply.get(), "(v)", &inner);
      v.reset(inner);
      // Both methods end at the bare value: a colour scheme from Read goes round once, one from
      // ReadOne not at all. The inner value has its own reference before reset drops the wrapper.
      while (v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_VARIANT)) {
        v.reset(g_variant_get_variant(v.get()));
      }
    }
    PortalColors* self = r->self;
    if (std::string_view(r->key) == "color-scheme") {
      // A value of another type counts as 0, no preference, and the read goes on to the accent.
      r->scheme = v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_UINT32)
                      ? g_variant_get_uint32(v.get())
                      : 0;
      r->key = "accent-color";
      self->call(r.release());
      return;
    }
    Appearance a;
    a.colorScheme = static_cast<int>(r->scheme.value_or(0));
    a.accent = accentFrom(v.get());
    readTheme(a);
    self->update(colorsRecord(a), r->notification);
  }

  void update(Json colors, bool notification) {
    current_ = std::move(colors);
    // A page that was answered before this read (or with other values) learns the new ones.
    if (notification || (handed_ && *handed_ != current_)) {
      handed_ = current_;
      events_.emit("windows-colors", current_);
    }
  }

  const Events& events_;
  GObjectPtr<GCancellable> cancel_;
  GObjectPtr<GDBusConnection> bus_;
  guint subscription_ = 0;
  guint watch_ = 0;
  Json current_;                // null until the portal has answered
  std::optional<Json> handed_;  // what the page was last given
};

}  // namespace

std::unique_ptr<Service> startColors(const ServiceContext& ctx) {
  return std::make_unique<PortalColors>(ctx);
}

}  // namespace vorlin::colors
