/*
 * Reads the desktop's colours over D-Bus with blocking calls and reports changes through a
 * callback. The constructor connects to the session bus and subscribes to SettingChanged; a
 * notification for the appearance namespace leads to a full read, whose result goes to onChange
 * unless it is null. Impl::read fetches the colour scheme, then the accent, adds the GTK theme's
 * answers and builds the record, so the callback and the public read() share one path.
 */
#include "colors/portal_colors.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <optional>

#include "colors/colors.h"

namespace vorlin::colors {
namespace {

constexpr const char* kBus = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kIface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";

// Older portals have Read (whose value comes wrapped in one more variant), newer ones ReadOne.
GVariant* readSetting(GDBusConnection* bus, const char* key) {
  for (const char* method : {"ReadOne", "Read"}) {
    GError* err = nullptr;
    // Blocks for up to 500 ms. Two keys with two methods each can therefore hold the caller for
    // about 2 seconds.
    GVariant* r = g_dbus_connection_call_sync(
        bus, kBus, kPath, kIface, method, g_variant_new("(ss)", kNamespace, key),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 500, nullptr, &err);
    if (r == nullptr) {
      bool unknownMethod = g_error_matches(err, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
      g_error_free(err);
      // Just a missing method is worth a try under the older name; another error, such as a
      // timeout, ends the search.
      if (unknownMethod) continue;
      return nullptr;
    }
    GVariant* v = nullptr;
    g_variant_get(r, "(v)", &v);
    g_variant_unref(r);
    while (v && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
      // This returns a reference of its own, so the wrapper can be dropped before moving inward.
      // The caller must unref the final value.
      GVariant* inner = g_variant_get_variant(v);
      g_variant_unref(v);
      v = inner;
    }
    return v;
  }
  return nullptr;
}

std::optional<Rgb> accentFrom(GVariant* v) {
  if (v == nullptr || !g_variant_is_of_type(v, G_VARIANT_TYPE("(ddd)"))) return std::nullopt;
  double r, g, b;
  g_variant_get(v, "(ddd)", &r, &g, &b);
  return validAccent(r, g, b);
}

// What the GTK theme says, for a portal without a preference or accent.
void readTheme(Appearance& a) {
  GtkSettings* s = gtk_settings_get_default();
  if (s == nullptr) return;
  gboolean preferDark = FALSE;
  gchar* theme = nullptr;
  g_object_get(s, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &theme,
               nullptr);
  std::string name = theme ? theme : "";
  g_free(theme);
  a.themeIsDark = preferDark ||
                  (name.size() >= 5 && name.compare(name.size() - 5, 5, "-dark") == 0) ||
                  (name.size() >= 5 && name.compare(name.size() - 5, 5, "-Dark") == 0);
  GtkWidget* probe = gtk_label_new(nullptr);
  GdkRGBA c;
  if (gtk_style_context_lookup_color(gtk_widget_get_style_context(probe), "theme_selected_bg_color",
                                     &c)) {
    a.themeAccent = {c.red, c.green, c.blue};
  }
  // Turns the label's floating reference into one of ours, so that the unref destroys it.
  g_object_ref_sink(probe);
  g_object_unref(probe);
}

}  // namespace

struct PortalColors::Impl {
  GDBusConnection* bus = nullptr;
  std::function<void(const Json&)> onChange;

  Json read() const {
    if (bus == nullptr) return nullptr;
    GVariant* scheme = readSetting(bus, "color-scheme");
    if (scheme == nullptr) return nullptr;  // no portal, or no appearance settings
    Appearance a;
    // A value of another type leaves colorScheme at 0, no preference.
    if (g_variant_is_of_type(scheme, G_VARIANT_TYPE_UINT32))
      a.colorScheme = static_cast<int>(g_variant_get_uint32(scheme));
    g_variant_unref(scheme);
    GVariant* accent = readSetting(bus, "accent-color");
    // A failed accent read gives null here, which still yields a record, without an accent.
    a.accent = accentFrom(accent);
    if (accent) g_variant_unref(accent);
    readTheme(a);
    return colorsRecord(a);
  }
};

PortalColors::PortalColors(std::function<void(const Json&)> onChange) : impl_(new Impl) {
  impl_->onChange = std::move(onChange);
  impl_->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (impl_->bus == nullptr) return;
  auto changed = +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant* params, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    const gchar* ns = nullptr;
    g_variant_get(params, "(&s&sv)", &ns, nullptr, nullptr);
    if (ns == nullptr || std::string_view(ns) != kNamespace) return;
    // Every notification is passed on, also when the values did not change.
    Json colors = impl->read();
    if (!colors.is_null()) impl->onChange(colors);
  };
  // impl_ is passed as a bare pointer with no free function, so it must not be deleted while the
  // subscription exists.
  g_dbus_connection_signal_subscribe(impl_->bus, nullptr, kIface, "SettingChanged", kPath, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, changed, impl_, nullptr);
}

Json PortalColors::read() const { return impl_->read(); }

}  // namespace vorlin::colors
