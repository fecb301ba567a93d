// The media worker against real players on the session bus of scripts/test-env.sh: scripted
// ones (python3-dbusmock) for the odd cases, and mpv with its MPRIS plugin playing a tagged file.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "base/glib_handles.h"
#include "bus_wait.h"
#include "https_server.h"
#include "media/linux/artwork_fetcher.h"
#include "media/linux/mpris_worker.h"
#include "process.h"
#include "temp_dir.h"

namespace vorlin::media {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Process;
using testing::TempDir;

GDBusConnection* bus() {
  static GDBusConnection* b = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return b;
}

bool hasOwner(const std::string& name) { return testing::nameHasOwner(G_BUS_TYPE_SESSION, name); }

// A scripted player: properties and methods set by the test.
class MockPlayer {
 public:
  explicit MockPlayer(const std::string& suffix)
      : name_("org.mpris.MediaPlayer2." + suffix),
        // Its log repeats every value it is given: unread, it would fill the pipe and stall it.
        process_({"/bin/sh", "-c",
                  "exec /usr/bin/python3 -m dbusmock " + name_ +
                      " /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player >/dev/null 2>&1"},
                 {}) {
    EXPECT_TRUE(eventually([&] { return hasOwner(name_); })) << name_;
  }
  ~MockPlayer() {
    ::kill(process_.pid(), SIGCONT);
    ::kill(process_.pid(), SIGTERM);
    process_.finish();
  }

  // `props`: an a{sv} in GVariant text for the player's interface; `root` for the root one.
  void publish(const std::string& props, const std::string& root = "{'Identity': <'Scripted'>}") {
    add("org.mpris.MediaPlayer2", root);
    add("org.mpris.MediaPlayer2.Player", props);
  }
  // Sets one property of the player's interface (its value in GVariant text), with the signal.
  void set(const char* prop, const std::string& value) {
    // GLib 2.76 and later parse into a full reference (earlier ones a floating one): taken either
    // way, and let go once the call holds its own.
    VariantPtr parsed(
        g_variant_take_ref(g_variant_parse(nullptr, value.c_str(), nullptr, nullptr, nullptr)));
    call("org.freedesktop.DBus.Properties", "Set",
         g_variant_new("(ssv)", "org.mpris.MediaPlayer2.Player", prop, parsed.get()));
  }
  void addMethod(const char* method, const std::string& code) {
    call("org.freedesktop.DBus.Mock", "AddMethod",
         g_variant_new("(sssss)", "org.mpris.MediaPlayer2.Player", method, "", "", code.c_str()));
  }
  void stop() { ::kill(process_.pid(), SIGSTOP); }
  void resume() { ::kill(process_.pid(), SIGCONT); }

 private:
  // A player that had its name before its properties announces them, as a real one would.
  void add(const char* iface, const std::string& text) {
    GVariant* props = g_variant_take_ref(parse(text));
    call("org.freedesktop.DBus.Mock", "AddProperties", g_variant_new("(s@a{sv})", iface, props));
    call("org.freedesktop.DBus.Mock", "EmitSignal",
         g_variant_new(
             "(sss@av)", "org.freedesktop.DBus.Properties", "PropertiesChanged", "sa{sv}as",
             variants({g_variant_new_string(iface), props, g_variant_new_strv(nullptr, 0)})));
    g_variant_unref(props);
  }
  static GVariant* variants(std::initializer_list<GVariant*> items) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("av"));
    for (GVariant* v : items) g_variant_builder_add(&b, "v", v);
    return g_variant_builder_end(&b);
  }
  static GVariant* parse(const std::string& text) {
    GVariant* v = g_variant_parse(G_VARIANT_TYPE_VARDICT, text.c_str(), nullptr, nullptr, nullptr);
    EXPECT_NE(v, nullptr) << text;
    return v;
  }
  void call(const char* iface, const char* method, GVariant* params) {
    GErrorSlot err;
    VariantPtr r(g_dbus_connection_call_sync(bus(), name_.c_str(), "/org/mpris/MediaPlayer2", iface,
                                             method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                                             nullptr, err.out()));
    EXPECT_TRUE(r) << method << ": " << err.message();
  }

  std::string name_;
  Process process_;
};

std::string metadata(const std::string& title, const std::string& extra = "") {
  return "{'xesam:title': <'" + title + "'>, 'xesam:artist': <['Band', 'Guest']>" +
         (extra.empty() ? "" : ", " + extra) + "}";
}

std::string playing(const std::string& title, const std::string& extra = "") {
  return "{'PlaybackStatus': <'Playing'>, 'CanPlay': <true>, 'CanPause': <true>, "
         "'CanGoNext': <true>, 'CanGoPrevious': <true>, 'CanControl': <true>, 'Position': <int64 "
         "0>, 'Metadata': <" +
         metadata(title, extra) + ">}";
}

// The records the worker sent, as the page gets them.
class Records {
 public:
  void add(const Json& r) {
    std::lock_guard lock(m_);
    list_.push_back(r);
    cv_.notify_all();
  }
  // The first record from index `from` on that `ok` accepts; null when none comes.
  Json waitFor(const std::function<bool(const Json&)>& ok, size_t from = 0) {
    std::unique_lock lock(m_);
    Json found;
    cv_.wait_for(lock, 15s, [&] {
      for (size_t i = from; i < list_.size(); ++i) {
        if (ok(list_[i])) {
          found = list_[i];
          return true;
        }
      }
      return false;
    });
    return found;
  }
  Json waitForTitle(const std::string& title, size_t from = 0) {
    return waitFor([&](const Json& r) { return r.is_object() && r["title"] == title; }, from);
  }
  size_t size() {
    std::lock_guard lock(m_);
    return list_.size();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Json> list_;
};

class MediaTest : public ::testing::Test {
 protected:
  Records records_;
  std::unique_ptr<MprisWorker> worker_ =
      std::make_unique<MprisWorker>("", MprisHooks{[this](const Json& r) { records_.add(r); }});
  TempDir dir_;
};

TEST_F(MediaTest, ScriptedPlayersChangesControlsAndHandOver) {
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(records_.size(), 0u) << "no player, no record";
  EXPECT_TRUE(worker_->current().is_null());

  MockPlayer a("scripted");
  a.addMethod("PlayPause",
              "self.Set('org.mpris.MediaPlayer2.Player', 'PlaybackStatus', "
              "dbus.String('Paused' if self.Get('org.mpris.MediaPlayer2.Player', "
              "'PlaybackStatus') == 'Playing' else 'Playing', variant_level=1))");
  a.addMethod("Next",
              "self.Set('org.mpris.MediaPlayer2.Player', 'Metadata', dbus.Dictionary({"
              "'xesam:title': 'After Next', 'xesam:artist': dbus.Array(['Band'], signature='s')}, "
              "signature='sv', variant_level=1))");
  a.publish(playing("Song A", "'xesam:album': <'First'>"),
            "{'Identity': <'Scripted Player'>, 'DesktopEntry': <'org.example.Scripted'>}");
  Json first = records_.waitForTitle("Song A");
  ASSERT_TRUE(first.is_object());
  EXPECT_EQ(first["artist"], "Band, Guest");
  EXPECT_EQ(first["album"], "First");
  EXPECT_EQ(first["app"], "org.example.Scripted");
  EXPECT_EQ(first["playing"], true);
  EXPECT_EQ(first["canNext"], true);
  EXPECT_TRUE(first["positionMs"].is_null()) << "a track without length has no timeline";
  EXPECT_EQ(worker_->current(), first);

  // A track change and a pause are one record each.
  size_t before = records_.size();
  a.set("Metadata", "@a{sv} " + metadata("Song B"));
  ASSERT_TRUE(records_.waitForTitle("Song B", before).is_object());
  worker_->command(MediaCommand::PlayPause);
  Json paused = records_.waitFor([](const Json& r) { return r.is_object() && !r["playing"]; });
  ASSERT_TRUE(paused.is_object()) << "the command reached the player";
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(records_.size(), before + 2);

  worker_->command(MediaCommand::Next);
  ASSERT_TRUE(records_.waitForTitle("After Next").is_object());

  // A newer player that starts playing takes over; when it quits, the other comes back.
  {
    MockPlayer b("other");
    b.publish(playing("Song Other"));
    ASSERT_TRUE(records_.waitForTitle("Song Other").is_object());
    // One that never answers: the others go on.
    b.stop();
    MockPlayer c("third");
    c.publish(playing("Song Third"));
    ASSERT_TRUE(records_.waitForTitle("Song Third").is_object()) << "held up by a hung player";
    before = records_.size();
  }
  ASSERT_TRUE(records_.waitForTitle("After Next", before).is_object());
}

TEST_F(MediaTest, GarbageFromAPlayerIsReadAsNothingMuch) {
  MockPlayer g("garbage");
  g.publish(
      "{'PlaybackStatus': <int32 1>, 'CanControl': <'yes'>, 'CanGoNext': <true>, 'Metadata': "
      "<{'xesam:title': <int32 5>, 'xesam:artist': <'Solo'>, 'xesam:album': <[1, 2]>, "
      "'mpris:length': <'long'>, 'mpris:artUrl': <'file:///dev/zero'>}>}",
      "{'Identity': <@as []>, 'DesktopEntry': <uint32 7>}");
  Json r = records_.waitFor([](const Json& r) { return r.is_object() && r["artist"] == "Solo"; });
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["title"], "");
  EXPECT_EQ(r["album"], "");
  EXPECT_EQ(r["app"], "");
  EXPECT_EQ(r["playing"], false);
  EXPECT_EQ(r["canNext"], false);
  EXPECT_TRUE(r["artUrl"].is_null());
  EXPECT_TRUE(r["durationMs"].is_null());

  // A title of a megabyte is cut to a line.
  g.set("Metadata", "@a{sv} {'xesam:title': <'" + std::string(1 << 20, 'x') + "'>}");
  Json cut = records_.waitFor(
      [](const Json& r) { return r.is_object() && r["title"].get<std::string>().size() > 100; });
  ASSERT_TRUE(cut.is_object());
  EXPECT_EQ(cut["title"].get<std::string>().size(), 1024u);
}

// A small picture in `type` ("png", "jpeg"), as its encoder writes it.
std::string picture(const char* type) {
  GObjectPtr<GdkPixbuf> p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4));
  gdk_pixbuf_fill(p.get(), 0xcc2200ff);
  gchar* buf = nullptr;
  gsize n = 0;
  gdk_pixbuf_save_to_buffer(p.get(), &buf, &n, type, nullptr, nullptr);
  std::string bytes(buf, n);
  g_free(buf);
  return bytes;
}

TEST_F(MediaTest, ArtworkOfEveryKind) {
  testing::LocalHttps web;
  const auto d = dir_.path();
  std::ofstream(d / "cover") << picture("png");  // no extension: known by its bytes
  std::ofstream(d / "cover.jpg") << picture("jpeg");
  std::ofstream(d / "huge.png") << std::string(9 * 1024 * 1024, 'x');
  // Named and started as a picture, but not one: a key, a document, a truncated file.
  std::ofstream(d / "id_ed25519") << "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk=\n";
  std::ofstream(d / "fake.png") << "\x89PNG\r\n\x1a\nrest of no picture";
  std::ofstream(d / "cut.jpg") << picture("jpeg").substr(0, 40);
  ::mkfifo((d / "fifo.png").c_str(), 0600);
  struct Case {
    std::string url;
    std::string want;  // the start of the data URL; empty: none
  } cases[] = {
      {"file://" + (d / "cover").string(), "data:image/png;base64,iVBORw0KGgo"},
      {"file://" + (d / "cover.jpg").string(), "data:image/jpeg;base64,/9j/"},
      {"file://" + (d / "id_ed25519").string(), ""},
      {"file://" + (d / "fake.png").string(), ""},
      {"file://" + (d / "cut.jpg").string(), ""},
      {"file://" + (d / "huge.png").string(), ""},
      {"file://" + (d / "fifo.png").string(), ""},
      {"file://" + (d / "gone.png").string(), ""},
      {"file:///dev/zero", ""},
      {"data:image/png;base64,iVBORw0KGgo=", "data:image/png;base64,iVBORw0KGgo="},
      {"data:text/html;base64,PGI+", ""},
      {web.url("/art.png"), "data:image/png;base64,iVBORw0KGgo"},
      {web.url("/art-untyped"), "data:image/png;base64,iVBORw0KGgo"},
      {web.url("/missing"), ""},
  };
  MockPlayer p("art");
  p.publish(playing("Start"));
  ASSERT_TRUE(records_.waitForTitle("Start").is_object());
  int n = 0;
  for (const auto& c : cases) {
    const std::string title = "Track " + std::to_string(++n);
    const size_t from = records_.size();
    p.set("Metadata", "@a{sv} " + metadata(title, "'mpris:artUrl': <'" + c.url + "'>"));
    Json r = c.want.empty() || c.url.rfind("https", 0) != 0
                 ? records_.waitForTitle(title, from)
                 : records_.waitFor(
                       [&](const Json& r) {
                         return r.is_object() && r["title"] == title && r["artUrl"].is_string();
                       },
                       from);
    ASSERT_TRUE(r.is_object()) << c.url;
    if (c.want.empty()) {
      EXPECT_TRUE(r["artUrl"].is_null()) << c.url;
    } else {
      EXPECT_EQ(r["artUrl"].get<std::string>().rfind(c.want, 0), 0u)
          << c.url << " gave " << r["artUrl"];
    }
  }
}

// mpv with its MPRIS plugin: a real player's metadata, cover, timeline and controls.
TEST_F(MediaTest, MpvPlayingATaggedTrack) {
  const auto d = dir_.path().string();
  auto sh = [&](const std::string& cmd) {
    ASSERT_EQ(testing::run({"/bin/sh", "-c", "cd " + d + " && " + cmd}, {}).exitCode, 0) << cmd;
  };
  for (const char* t : {"One", "Two"}) {
    sh(std::string("sox -n -r 8000 -c 1 --comment 'TITLE=Tone ") + t +
       "' --add-comment 'ARTIST=Test Artist' --add-comment 'ALBUM=Test Album' " + t +
       ".ogg synth 30 sine 440 vol 0.1");
  }
  sh("sox One.ogg -n spectrogram -x 100 -y 65 -r -o cover.png");
  Process mpv({"/usr/bin/mpv", "--no-config", "--script=/usr/lib/mpv-mpris/mpris.so", "--no-video",
               "--ao=null", "--no-terminal", "--idle=no", d + "/One.ogg", d + "/Two.ogg"},
              {});
  Json one = records_.waitFor([](const Json& r) {
    return r.is_object() && r["title"] == "Tone One" && r["artUrl"].is_string();
  });
  ASSERT_TRUE(one.is_object());
  EXPECT_EQ(one["artist"], "Test Artist");
  EXPECT_EQ(one["album"], "Test Album");
  EXPECT_EQ(one["app"], "mpv");
  EXPECT_EQ(one["artUrl"].get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
  EXPECT_NEAR(one["durationMs"].get<double>(), 30000, 100);
  EXPECT_TRUE(one["positionMs"].is_number());
  EXPECT_GT(one["sampledAtMs"].get<double>(), 1.6e12);

  worker_->command(MediaCommand::Next);
  const size_t before = records_.size();
  ASSERT_TRUE(records_.waitForTitle("Tone Two").is_object()) << "Next reached mpv";
  // A seek comes with mpv's Seeked signal, which is all that reads the position again.
  std::string name;
  {
    VariantPtr names(g_dbus_connection_call_sync(
        bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
        nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
    ASSERT_TRUE(names);
    GVariantIter* it = nullptr;
    const gchar* n = nullptr;
    g_variant_get(names.get(), "(as)", &it);
    while (g_variant_iter_next(it, "&s", &n)) {
      if (std::string_view(n).starts_with("org.mpris.MediaPlayer2.mpv")) name = n;
    }
    g_variant_iter_free(it);
  }
  ASSERT_FALSE(name.empty());
  VariantPtr seeked(g_dbus_connection_call_sync(bus(), name.c_str(), "/org/mpris/MediaPlayer2",
                                                "org.mpris.MediaPlayer2.Player", "Seek",
                                                g_variant_new("(x)", gint64{20'000'000}), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
  ASSERT_TRUE(seeked);
  EXPECT_TRUE(records_
                  .waitFor(
                      [](const Json& r) {
                        return r.is_object() && r["title"] == "Tone Two" &&
                               r["positionMs"].is_number() && r["positionMs"] >= 19'000;
                      },
                      before)
                  .is_object())
      << "the seek was seen";
  worker_->command(MediaCommand::PlayPause);
  Json paused = records_.waitFor(
      [](const Json& r) { return r.is_object() && r["title"] == "Tone Two" && !r["playing"]; });
  ASSERT_TRUE(paused.is_object()) << "pause reached mpv";
  ::kill(mpv.pid(), SIGTERM);
  mpv.finish();
  EXPECT_TRUE(records_.waitFor([](const Json& r) { return r.is_null(); }).is_null());
  EXPECT_TRUE(eventually([&] { return worker_->current().is_null(); }))
      << "mpv quit: nothing plays";
}

}  // namespace
}  // namespace vorlin::media

namespace vorlin::media {
namespace {

// A player that changes tracks every moment, each with new artwork on a server that never
// answers: one download at a time, each abandoned for the next, and only the last one answered.
TEST(ArtworkFetcherTest, OnlyTheNewestWishIsFetchedAndNothingWaitsOnASlowServer) {
  std::mutex m;
  std::condition_variable cv;
  int running = 0, most = 0, started = 0;
  std::vector<std::string> answered;
  {
    ArtworkFetcher fetcher(
        [&](const std::string& url,
            const std::atomic<bool>& abandon) -> std::optional<std::string> {
          std::unique_lock lock(m);
          most = std::max(most, ++running);
          ++started;
          cv.notify_all();
          // "slow" hangs until abandoned (looked at often, as curl's progress does); anything else
          // answers at once.
          for (int i = 0; i < 3000 && url == "slow" && !abandon; ++i) {
            cv.wait_for(lock, std::chrono::milliseconds(10));
          }
          --running;
          return "art of " + url;
        },
        [&](const std::string& key, std::optional<std::string> art) {
          std::lock_guard lock(m);
          answered.push_back(key + "=" + art.value_or(""));
          cv.notify_all();
        });
    fetcher.want("a", "slow");
    {
      std::unique_lock lock(m);
      ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return started == 1; }));
    }
    for (int i = 0; i < 500; ++i) fetcher.want("t" + std::to_string(i), "slow");
    fetcher.want("last", "fast");
    {
      std::unique_lock lock(m);
      ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !answered.empty(); }));
    }
    fetcher.want("z", "slow");  // hangs when the fetcher is destroyed: ends at once all the same
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return running == 1; });
  }
  EXPECT_EQ(answered, std::vector<std::string>{"last=art of fast"});
  EXPECT_EQ(most, 1);
  EXPECT_LT(started, 50) << "the superseded wishes were fetched";
}

}  // namespace
}  // namespace vorlin::media
