/*
 * Puts an icon with a menu in the desktop's tray and turns menu clicks into changes of the shared
 * IslandState and calls to the TrayActions. The hidden flag is written first, then the toggle's
 * label is matched to it, and only then is applyVisibility called, which takes no argument.
 */
#include "app/tray.h"

#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/files.h"
#include "base/folders.h"
#include "base/identity.h"
#include "base/log.h"

namespace vorlin {
namespace {

// The indicator takes its picture from a file; this one lives in the session's runtime folder.
std::string iconFile() {
  auto dir = runtimeFolder();
  if (!dir) {
    logWarning("tray icon not written: " + dir.error());
    return {};
  }
  auto path = *dir / (std::string(kShortName) + "-" + std::to_string(getuid()) + "-tray.svg");
  // A failed write is only logged and the path is still returned; without a runtime folder the
  // result is an empty string.
  if (auto written = writeFileAtomically(path, kAppIconSvg, Durability::Fast); !written) {
    logWarning("tray icon not written: " + written.error());
  }
  return path.string();
}

}  // namespace

Tray::Tray(IslandState& state, TrayActions actions) : state_(state), actions_(std::move(actions)) {
  GtkWidget* menu = gtk_menu_new();
  GtkWidget* settings = gtk_menu_item_new_with_label("Settings");
  toggle_ = gtk_menu_item_new_with_label("Hide island");
  GtkWidget* quit = gtk_menu_item_new_with_label((std::string("Quit ") + kProductName).c_str());
  // The handlers keep a raw pointer to this Tray, so it must stay at one address while the menu
  // can fire.
  g_signal_connect(settings, "activate", G_CALLBACK(onSettings), this);
  g_signal_connect(toggle_, "activate", G_CALLBACK(onToggle), this);
  g_signal_connect(quit, "activate", G_CALLBACK(onQuit), this);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), settings);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), toggle_);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), quit);
  gtk_widget_show_all(menu);

  AppIndicator* indicator =
      app_indicator_new("isle", iconFile().c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_title(indicator, kProductName);
  app_indicator_set_icon_full(indicator, app_indicator_get_icon(indicator), kProductName);
  // A new indicator starts passive, which tray hosts normally hide.
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  indicator_ = G_OBJECT(indicator);
}

Tray::~Tray() { g_object_unref(indicator_); }

// The label names what the next click does: hiddenByUser true gives "Show island".
void Tray::syncToggleLabel() {
  gtk_menu_item_set_label(GTK_MENU_ITEM(toggle_),
                          state_.hiddenByUser ? "Show island" : "Hide island");
}

void Tray::showIsland() {
  state_.hiddenByUser = false;
  syncToggleLabel();
  actions_.applyVisibility();
}

// Unhides the island before asking for the settings, so they do not open in a hidden window.
void Tray::onSettings(GtkMenuItem*, gpointer self) noexcept {
  auto* t = static_cast<Tray*>(self);
  t->state_.hiddenByUser = false;
  t->syncToggleLabel();
  t->actions_.applyVisibility();
  t->actions_.openSettings();
}

void Tray::onToggle(GtkMenuItem*, gpointer self) noexcept {
  auto* t = static_cast<Tray*>(self);
  t->state_.hiddenByUser = !t->state_.hiddenByUser;
  t->syncToggleLabel();
  t->actions_.applyVisibility();
}

void Tray::onQuit(GtkMenuItem*, gpointer self) noexcept {
  static_cast<Tray*>(self)->actions_.quit();
}

// The included file supplies the initializer; the extern declaration in tray.h gives this const
// external linkage.
const char* const kAppIconSvg =
#include "icon_svg.inc"
    ;

}  // namespace vorlin
