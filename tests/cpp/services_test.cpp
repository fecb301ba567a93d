// The services on the real sound server, X display and session bus of scripts/test-env.sh: each
// answers its commands while it runs, and stopping them in reverse order leaves no thread behind.
#include "app/services.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>

#include "app/dispatcher.h"
#include "earbuds/earbuds_service.h"
#include "mic/mic_service.h"
#include "net/web_service.h"
#include "shortcuts/linux/gnome_shortcuts.h"
#include "shortcuts/shortcuts_service.h"
#include "temp_dir.h"
#include "voice/voice_service.h"
#include "win/fullscreen_watcher.h"

namespace vorlin {
namespace {

size_t threadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Events as the page would see them: names in order.
class EventLog {
 public:
  Events events{[this](std::string_view name, std::string) {
    std::lock_guard lock(m_);
    names_.emplace_back(name);
    cv_.notify_all();
  }};
  bool waitFor(std::string_view name) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] {
      return std::find(names_.begin(), names_.end(), name) != names_.end();
    });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> names_;
};

CommandResult call(const Dispatcher& d, std::string_view name, const Json& args = Json::object()) {
  std::promise<CommandResult> answer;
  d.dispatch(name, args, [&](const CommandResult& r) { answer.set_value(r); });
  return answer.get_future().get();
}

TEST(ServicesTest, RunWhileStartedAndLeaveNoThreadWhenStopped) {
  testing::TempDir dir;
  EventLog log;
  // GLib's own D-Bus thread starts with the first connection and stays for the process.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  const size_t before = threadCount();
  {
    WorkerPool pool{2};
    Dispatcher d{pool, allContracts()};
    ServiceContext ctx{d, log.events, pool, dir.path(), VORLIN_EXE};
    EXPECT_EQ(call(d, "mic_toggle").errorText(), "mic not ready");

    std::vector<std::unique_ptr<Service>> services;
    auto shortcuts = shortcuts::startShortcuts(ctx);
    auto& keys = *shortcuts;
    services.push_back(std::move(shortcuts));
    services.push_back(mic::startMicrophones(ctx, keys));
    services.push_back(net::startWeb(ctx));
    services.push_back(startFullscreenWatcher(ctx));
    services.push_back(voice::startVoice(ctx));
    services.push_back(earbuds::startEarbuds(ctx));
    ASSERT_TRUE(log.waitFor("mic"));
    EXPECT_EQ(call(d, "mic_status").result()["hasMic"], true);
    EXPECT_TRUE(call(d, "mic_set_all_devices", {{"all", true}}).ok());
    EXPECT_EQ(call(d, "open_url", {{"url", "http://x.y"}}).errorText(),
              "only https links can be opened");
    // Voice sync: the command's own errors, then a listening that is under way when it all stops.
    EXPECT_EQ(call(d, "notes_voice_start", {{"sentences", Json::array()}}).errorText(),
              "the script is empty");
    EXPECT_TRUE(call(d, "notes_voice_start", {{"sentences", {"Hello there.", "Good bye."}}}).ok());
    ASSERT_TRUE(log.waitFor("notes-voice"));
    EXPECT_EQ(call(d, "earbuds_status").result()["devices"], Json::array());
    EXPECT_GT(threadCount(), before);

    for (auto& s : services) s->quitting();
    pool.stop();
    while (!services.empty()) services.pop_back();
  }
  EXPECT_EQ(threadCount(), before);
  g_clear_object(&bus);
}

// GNOME's own shortcuts, in a settings store of the test's (GLib's key file) on a desktop that
// says it is GNOME.
TEST(ServicesTest, WritesGnomesCustomShortcutsForTheCommandLineActions) {
  testing::TempDir dir;
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  setenv("GSETTINGS_BACKEND", "keyfile", 1);
  setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
  EventLog log;
  WorkerPool pool{1};
  Dispatcher d{pool, allContracts()};
  ServiceContext ctx{d, log.events, pool, dir.path(), "/opt/My Apps/vorlin"};
  auto shortcuts = shortcuts::startShortcuts(ctx);
  Json before = call(d, "desktop_shortcuts_status").result();
  EXPECT_EQ(before.dump(), R"({"available":true,"mute":null,"notes":null})");
  ASSERT_TRUE(call(d, "desktop_shortcuts_install").ok());
  Json after = call(d, "desktop_shortcuts_status").result();
  EXPECT_EQ(after["mute"], "<Shift><Super>a");
  EXPECT_EQ(after["notes"], "<Control><Alt>p");
  // What GNOME reads: the list of custom shortcuts, and each one's command with the path quoted.
  std::ifstream in(dir.path() / "glib-2.0" / "settings" / "keyfile");
  std::string keyfile((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(keyfile.find("custom-keybindings=['/org/gnome/settings-daemon/plugins/media-keys/"
                         "custom-keybindings/vorlin-toggle-mute/', '/org/gnome/settings-daemon/"
                         "plugins/media-keys/custom-keybindings/vorlin-toggle-notes/']"),
            std::string::npos)
      << keyfile;
  EXPECT_NE(keyfile.find(R"(command="'/opt/My Apps/vorlin' --toggle-mute")"), std::string::npos)
      << keyfile;
  // A second install keeps one entry each.
  ASSERT_TRUE(call(d, "desktop_shortcuts_install").ok());
  std::ifstream again(dir.path() / "glib-2.0" / "settings" / "keyfile");
  std::string second((std::istreambuf_iterator<char>(again)), {});
  EXPECT_EQ(second.find("vorlin-toggle-mute/', '/org/gnome/settings-daemon/plugins/media-keys/"
                        "custom-keybindings/vorlin-toggle-mute/"),
            std::string::npos);
  // Removed: GNOME has neither in its list, nor their keys.
  ASSERT_TRUE(call(d, "desktop_shortcuts_remove").ok());
  EXPECT_EQ(call(d, "desktop_shortcuts_status").result().dump(),
            R"({"available":true,"mute":null,"notes":null})");
  std::ifstream removed(dir.path() / "glib-2.0" / "settings" / "keyfile");
  std::string third((std::istreambuf_iterator<char>(removed)), {});
  EXPECT_NE(third.find("custom-keybindings=[]"), std::string::npos) << third;
  EXPECT_EQ(third.find("binding="), std::string::npos) << third;
  EXPECT_EQ(third.find("command="), std::string::npos) << third;
  // Keys GNOME runs something else on are passed over, whichever way they are written there.
  GSettings* wm = g_settings_new("org.gnome.desktop.wm.keybindings");
  const char* keys[] = {"<Super><Shift>A", nullptr};
  ASSERT_TRUE(g_settings_set_strv(wm, "switch-input-source", keys));
  g_object_unref(wm);
  ASSERT_TRUE(shortcuts::GnomeShortcuts::write("terminal", "Terminal", "gnome-terminal",
                                               "<Primary><Alt>m"));
  EXPECT_EQ(call(d, "desktop_shortcuts_install").result(), Json::parse(R"({
    "mute": "Ctrl+Shift+F9", "notes": "Ctrl+Alt+P",
    "taken": [{"label": "Win+Shift+A", "by": "switch-input-source"},
              {"label": "Ctrl+Alt+M", "by": "Terminal"}]})"));
  EXPECT_EQ(call(d, "desktop_shortcuts_status").result()["mute"], "<Control><Shift>F9");
  // Elsewhere than GNOME there is nothing to offer.
  setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  EXPECT_EQ(call(d, "desktop_shortcuts_status").result()["available"], false);
  EXPECT_EQ(call(d, "desktop_shortcuts_install").errorText(),
            "this desktop has no GNOME keyboard settings");
  pool.stop();
}

}  // namespace
}  // namespace vorlin
