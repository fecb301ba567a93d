/*
 * Keeps command shortcuts in GNOME's keyboard settings through GSettings. A shortcut lives in two
 * places: an entry of its own, opened by path, with its name, command and keys, and a central list
 * naming the paths in use. Adding fills the entry before listing it, and removing unlists it
 * before clearing it, so the list does not point at a half-written entry. The conflict search
 * reads GNOME's own key settings first, then the listed entries. Nothing is cached between calls,
 * so each one sees the settings as they are at that moment.
 */
#include "shortcuts/linux/gnome_shortcuts.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "base/glib_handles.h"

namespace vorlin::shortcuts {
namespace {

// The list's schema is opened with g_settings_new, but the entry's schema is relocatable: it has
// no path of its own and needs one given each time.
constexpr const char* kList = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kEntry = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kBase = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

// g_settings_new aborts the process when a schema is missing, so schemas are looked up here first.
// TRUE also searches the parent sources.
bool installed(const char* schema) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return false;
  GSettingsSchema* found = g_settings_schema_source_lookup(source, schema, TRUE);
  if (found == nullptr) return false;
  g_settings_schema_unref(found);
  return true;
}

// GSettings requires the closing slash, and the list is compared with this exact string:
// "vorlin-toggle-mute" becomes kBase followed by "vorlin-toggle-mute/".
std::string pathOf(std::string_view id) { return std::string(kBase) + std::string(id) + "/"; }

std::vector<std::string> listed(GSettings* list) {
  std::vector<std::string> out;
  gchar** paths = g_settings_get_strv(list, "custom-keybindings");
  for (gchar** p = paths; p && *p; ++p) out.emplace_back(*p);
  g_strfreev(paths);
  return out;
}

// The array borrows its pointers from `paths` and must end in null. False means the key is not
// writable.
bool setListed(GSettings* list, const std::vector<std::string>& paths) {
  std::vector<const char*> strv;
  strv.reserve(paths.size() + 1);
  for (const auto& p : paths) strv.push_back(p.c_str());
  strv.push_back(nullptr);
  return g_settings_set_strv(list, "custom-keybindings", strv.data());
}

// A binding in GTK's notation as its modifiers and key, so that two written differently compare
// equal ("<Super><Shift>a" and "<Shift><Super>A", "<Primary>" and "<Control>").
std::pair<std::set<std::string>, std::string> normalized(std::string_view b) {
  // tolower is undefined for negative values, hence the unsigned char.
  auto lower = [](std::string_view v) {
    std::string out(v);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
  };
  std::set<std::string> mods;
  // "<Primary><Shift>A" ends as {"control", "shift"} and "a"; the set drops order and repeats. A
  // '<' that is not closed stops the loop and stays in the key part.
  while (!b.empty() && b.front() == '<') {
    size_t end = b.find('>');
    if (end == std::string_view::npos) break;
    std::string m = lower(b.substr(1, end - 1));
    if (m == "primary" || m == "ctrl" || m == "control") m = "control";
    if (m == "mod1") m = "alt";
    if (m == "mod4") m = "super";
    mods.insert(m);
    b.remove_prefix(end + 1);
  }
  return {mods, lower(b)};
}

// The settings whose keys GNOME binds: the window manager's, the shell's, mutter's and the
// media keys'.
constexpr const char* kBindingSchemas[] = {
    "org.gnome.desktop.wm.keybindings",
    "org.gnome.shell.keybindings",
    "org.gnome.mutter.keybindings",
    "org.gnome.mutter.wayland.keybindings",
    "org.gnome.settings-daemon.plugins.media-keys",
};

}  // namespace

std::optional<std::string> GnomeShortcuts::takenBy(std::string_view binding,
                                                   std::string_view ownPrefix) {
  if (!available()) return std::nullopt;
  const auto wanted = normalized(binding);
  // Unbound settings hold an empty string, which must not count as a match.
  auto same = [&](const char* b) { return b && *b && normalized(b) == wanted; };
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  for (const char* id : kBindingSchemas) {
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
    // Not every GNOME has each of these schemas; opening a missing one would abort.
    if (schema == nullptr) continue;
    GObjectPtr<GSettings> settings(g_settings_new(id));
    gchar** keys = g_settings_schema_list_keys(schema);
    std::optional<std::string> found;
    for (gchar** k = keys; k && *k && !found; ++k) {
      VariantPtr v(g_settings_get_value(settings.get(), *k));
      // Some settings hold one binding, others an array of them; values of other types are not
      // bindings and are passed over.
      if (g_variant_is_of_type(v.get(), G_VARIANT_TYPE_STRING)) {
        if (same(g_variant_get_string(v.get(), nullptr))) found = *k;
      } else if (g_variant_is_of_type(v.get(), G_VARIANT_TYPE_STRING_ARRAY)) {
        const gchar** all = g_variant_get_strv(v.get(), nullptr);
        for (const gchar** a = all; a && *a; ++a)
          if (same(*a)) found = *k;
        // Only the array is freed: its strings belong to the variant.
        g_free(static_cast<gpointer>(all));
      }
    }
    g_strfreev(keys);
    g_settings_schema_unref(schema);
    if (found) return found;
  }
  // The loop above saw the custom shortcuts only as paths, which equal no binding, so each entry
  // is opened here for its keys.
  GObjectPtr<GSettings> list(g_settings_new(kList));
  const std::string own = std::string(kBase) + std::string(ownPrefix);
  for (const auto& path : listed(list.get())) {
    if (path.starts_with(own)) continue;
    GObjectPtr<GSettings> entry(g_settings_new_with_path(kEntry, path.c_str()));
    CharPtr b(g_settings_get_string(entry.get(), "binding"));
    if (!same(b.get())) continue;
    CharPtr name(g_settings_get_string(entry.get(), "name"));
    // A nameless entry still gets a text, since nothing would mean the keys are free.
    return std::string(name && *name ? name.get() : "a custom shortcut");
  }
  return std::nullopt;
}

// The variable can be a colon-separated list such as "ubuntu:GNOME", hence the substring search.
bool GnomeShortcuts::available() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  return desktop && std::string_view(desktop).find("GNOME") != std::string_view::npos &&
         installed(kList) && installed(kEntry);
}

Status GnomeShortcuts::write(std::string_view id, std::string_view name, std::string_view command,
                             std::string_view binding) {
  if (!available()) return Error{"this desktop has no GNOME keyboard settings"};
  const std::string path = pathOf(id);
  GObjectPtr<GSettings> entry(g_settings_new_with_path(kEntry, path.c_str()));
  // GSettings needs null-terminated strings, which a string_view does not promise.
  const std::string n(name), c(command), b(binding);
  // A failure returns before the list is touched, so a new id stays unlisted.
  if (!g_settings_set_string(entry.get(), "name", n.c_str()) ||
      !g_settings_set_string(entry.get(), "command", c.c_str()) ||
      !g_settings_set_string(entry.get(), "binding", b.c_str())) {
    return Error{"GNOME's keyboard settings cannot be changed"};
  }
  GObjectPtr<GSettings> list(g_settings_new(kList));
  auto paths = listed(list.get());
  bool present = false;
  for (const auto& p : paths) present = present || p == path;
  // Writing an id again updates its entry without listing it twice; other applications' paths are
  // kept.
  if (!present) {
    paths.push_back(path);
    if (!setListed(list.get(), paths)) return Error{"GNOME's keyboard settings cannot be changed"};
  }
  g_settings_sync();  // written before the answer, so that the desktop sees it now
  return {};
}

Status GnomeShortcuts::remove(std::string_view id) {
  if (!available()) return Error{"this desktop has no GNOME keyboard settings"};
  const std::string path = pathOf(id);
  GObjectPtr<GSettings> list(g_settings_new(kList));
  auto paths = listed(list.get());
  // An id that is not listed erases nothing, and the removal still succeeds.
  std::erase(paths, path);
  if (!setListed(list.get(), paths)) return Error{"GNOME's keyboard settings cannot be changed"};
  GObjectPtr<GSettings> entry(g_settings_new_with_path(kEntry, path.c_str()));
  for (const char* key : {"name", "command", "binding"}) g_settings_reset(entry.get(), key);
  g_settings_sync();
  return {};
}

std::optional<std::string> GnomeShortcuts::binding(std::string_view id) {
  if (!available()) return std::nullopt;
  const std::string path = pathOf(id);
  GObjectPtr<GSettings> list(g_settings_new(kList));
  bool present = false;
  for (const auto& p : listed(list.get())) present = present || p == path;
  // Values stored at the path do not count unless the list names it.
  if (!present) return std::nullopt;
  GObjectPtr<GSettings> entry(g_settings_new_with_path(kEntry, path.c_str()));
  CharPtr b(g_settings_get_string(entry.get(), "binding"));
  // A listed entry without keys is answered like an absent one.
  if (!b || !*b) return std::nullopt;
  return std::string(b.get());
}

}  // namespace vorlin::shortcuts
