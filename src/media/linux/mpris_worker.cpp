/*
 * Follows the MPRIS players on the session bus and publishes a record of the current one. Signals
 * and call replies fill the property maps in players_; changed() passes a reduced copy to
 * sessions_, which names the current player, and refresh() reads that player's position before
 * publish() hands both to core_. Artwork comes from a file, a data URL or the downloader, whose
 * answers return through invoke(). Commands take the same way in, and their replies lead to
 * another refresh().
 */
#include "media/linux/mpris_worker.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "base/bus_worker.h"
#include "base/glib_handles.h"
#include "base/handle.h"
#include "base/log.h"
#include "media/linux/artwork_fetcher.h"

namespace vorlin::media {
namespace {

constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// The trailing dot keeps the bare root name from counting as a player; the signal match on kRoot
// alone would let it through.
constexpr std::string_view kPrefix = "org.mpris.MediaPlayer2.";

// A player that does not answer within this is skipped (its properties), or read without a
// position, or not obeyed; the others go on meanwhile.
constexpr int kCallTimeoutMs = 2000;

// Longer texts are cut: a title is a line on the island, not a document.
constexpr size_t kTextLimit = 1024;
// Far more room than a text gets, because a data: URL carries the whole image.
constexpr size_t kUrlLimit = 12 * 1024 * 1024;

// The limit counts bytes. With limit 4 and "abc€" (a, b, c, E2, 82, AC), v[4] is the continuation
// byte 82, so the limit steps back to 3, where E2 starts a character, and "abc" is returned.
std::string cut(const char* s, size_t limit) {
  std::string_view v(s);
  if (v.size() <= limit) return std::string(v);
  // Back to the start of a character, so the text stays UTF-8.
  while (limit > 0 && (static_cast<unsigned char>(v[limit]) & 0xC0) == 0x80) --limit;
  return std::string(v.substr(0, limit));
}

// A missing value or one of another type reads as an empty text, so callers can pass the result of
// get() unchecked.
std::string text(GVariant* v, size_t limit = kTextLimit) {
  if (v == nullptr || !g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) return {};
  return cut(g_variant_get_string(v, nullptr), limit);
}

bool flag(GVariant* v) {
  return v != nullptr && g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN) &&
         g_variant_get_boolean(v);
}

// The artists: a list as MPRIS defines it, or one text as some players send.
std::string artists(GVariant* v) {
  if (v == nullptr) return {};
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) return text(v);
  if (!g_variant_is_of_type(v, G_VARIANT_TYPE_STRING_ARRAY)) return {};
  std::string out;
  GVariantIter it;
  g_variant_iter_init(&it, v);
  const gchar* s;
  // The names are borrowed from the variant, so leaving the loop early leaks nothing. The last
  // name added may overshoot the limit, hence the cut below. A list of "A", "" and "B" gives "A,
  // B".
  while (g_variant_iter_next(&it, "&s", &s) && out.size() < kTextLimit) {
    if (*s == '\0') continue;
    if (!out.empty()) out += ", ";
    out += s;
  }
  return cut(out.c_str(), kTextLimit);
}

// Serves both the track length and the position, in whichever of four integer types it arrives. An
// unsigned value above G_MAXINT64 counts as absent, since converting it would turn it negative.
std::optional<int64_t> length(GVariant* v) {
  if (v == nullptr) return std::nullopt;
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT64)) return g_variant_get_int64(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT64)) {
    guint64 u = g_variant_get_uint64(v);
    return u > G_MAXINT64 ? std::nullopt : std::optional<int64_t>(static_cast<int64_t>(u));
  }
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(v);
  return std::nullopt;
}

using Props = std::map<std::string, VariantPtr>;

// The pointer is borrowed from the map and holds only until that entry is replaced or erased.
GVariant* get(const Props& props, const char* key) {
  auto it = props.find(key);
  return it == props.end() ? nullptr : it->second.get();
}

// Merges an a{sv} into `props`.
void merge(Props& props, GVariant* dict) {
  if (dict == nullptr || !g_variant_is_of_type(dict, G_VARIANT_TYPE_VARDICT)) return;
  GVariantIter it;
  g_variant_iter_init(&it, dict);
  // The key is borrowed from the dictionary, while each value comes with a reference of its own
  // that the map entry takes over. Keys the dictionary does not mention keep their earlier value,
  // which is what a partial change signal needs.
  const gchar* key;
  GVariant* value;
  while (g_variant_iter_next(&it, "{&sv}", &key, &value)) props[key].reset(value);
}

// Keeps the properties raw, as received, so that a signal carrying just a few of them can be
// merged; props() works out the reduced form afresh each time.
struct Player {
  std::string owner;  // the unique name its signals come from
  Props root;
  Props player;
  bool answered = false;  // its player properties have been read once

  PlayerProps props() const {
    PlayerProps p;
    p.desktopEntry = text(get(root, "DesktopEntry"), 255);
    p.identity = text(get(root, "Identity"), 255);
    p.status = text(get(player, "PlaybackStatus"), 16);
    p.canPlay = flag(get(player, "CanPlay"));
    p.canPause = flag(get(player, "CanPause"));
    p.canNext = flag(get(player, "CanGoNext"));
    p.canPrev = flag(get(player, "CanGoPrevious"));
    p.canControl = flag(get(player, "CanControl"));
    GVariant* meta = get(player, "Metadata");
    if (meta != nullptr && g_variant_is_of_type(meta, G_VARIANT_TYPE_VARDICT)) {
      // A fresh map for each call, so a field the new track lacks is not filled from the previous
      // one.
      Props m;
      merge(m, meta);
      p.title = text(get(m, "xesam:title"));
      p.artist = artists(get(m, "xesam:artist"));
      p.album = text(get(m, "xesam:album"));
      // Read with one byte to spare: an ASCII URL longer than kUrlLimit comes back over the limit
      // and is dropped whole, because a shortened one would no longer lead to its image.
      std::string url = text(get(m, "mpris:artUrl"), kUrlLimit + 1);
      if (url.size() <= kUrlLimit) p.artUrl = std::move(url);
      p.lengthUs = length(get(m, "mpris:length"));
    }
    return p;
  }
};

bool startsWith(std::string_view s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// Takes the same merge and reduction as live signals do, without a bus. A null or wrongly typed
// argument adds no properties.
PlayerProps readPlayerProperties(GVariant* root, GVariant* player) {
  Player p;
  merge(p.root, root);
  merge(p.player, player);
  return p.props();
}

std::optional<std::string> readArtworkFile(const std::string& uri) {
  CharPtr path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
  if (!path) return std::nullopt;
  // Any regular file the user may read, wherever the player keeps its covers (a temporary or
  // cache folder, a Flatpak's data, beside the music), but only bytes that decode as an image
  // reach the page: an address that names a key or a document gives none.
  // Not blocking: a FIFO or a device must not hold the worker.
  UniqueFd fd(::open(path.get(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  // The checks look at the opened descriptor, not the path, so they concern the very file that is
  // read. The size is tested for being positive before its cast to unsigned.
  struct stat st;
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<uint64_t>(st.st_size) > kArtworkLimit) {
    return std::nullopt;
  }
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  // A file that shrinks after fstat ends the loop early and the buffer is trimmed to what was
  // read; one that grows is read only up to its earlier size.
  while (got < bytes.size()) {
    ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return imageDataUrl(bytes);
}

// The player state has no lock: bus callbacks use it directly, and command() and the artwork
// thread reach it through invoke(). Keep new entry points from other threads to that pattern.
class MprisWorker::Loop final : public BusWorker {
 public:
  Loop(std::string address, MprisHooks hooks)
      : BusWorker({"vorlin-media", "media players", G_BUS_TYPE_SESSION, std::move(address),
                   kCallTimeoutMs}),
        hooks_(std::move(hooks)),
        core_(hooks_.emit) {
    // Started only in the body, once the members that connected() and the callbacks use have been
    // built.
    start();
  }
  // Stopped here, because the members are already gone by the time the base destructor runs.
  ~Loop() override { stop(); }

  void command(MediaCommand cmd) {
    invoke([this, cmd] {
      const std::string* name = sessions_.current();
      // With no current player the command is dropped silently.
      if (name == nullptr) return;
      const char* method = cmd == MediaCommand::PlayPause ? "PlayPause"
                           : cmd == MediaCommand::Next    ? "Next"
                                                          : "Previous";
      // Sent to the owner's unique name. The refresh follows a failed call as well, so the record
      // shows what the player actually did.
      call(players_[*name].owner, kPlayer, method, nullptr, nullptr,
           [this](GVariant*) { refresh(); });
    });
  }

  Json current() const { return core_.last(); }

 private:
  void connected() override {
    // Subscribed before the names are listed, so a player that appears in between is not missed.
    subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
              "/org/freedesktop/DBus", kRoot, G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE,
              &Loop::onNameOwnerChanged, this);
    // No sender is given, as the players are not known yet; the handlers match the sender to a
    // player through nameOf().
    subscribe(nullptr, kProperties, "PropertiesChanged", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
              &Loop::onPropertiesChanged, this);
    subscribe(nullptr, kPlayer, "Seeked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Loop::onSeeked,
              this);
    call("org.freedesktop.DBus", "org.freedesktop.DBus", "ListNames", nullptr,
         "/org/freedesktop/DBus", [this](GVariant* reply) {
           if (reply == nullptr || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(as)"))) return;
           GVariantIter* it;
           g_variant_get(reply, "(as)", &it);
           const gchar* name;
           while (g_variant_iter_next(it, "&s", &name)) {
             if (!startsWith(name, kPrefix)) continue;
             // Copied, since `name` points into the reply and the owner's answer arrives after
             // this callback has returned.
             std::string n = name;
             call("org.freedesktop.DBus", "org.freedesktop.DBus", "GetNameOwner",
                  g_variant_new("(s)", name), "/org/freedesktop/DBus", [this, n](GVariant* r) {
                    if (r == nullptr || !g_variant_is_of_type(r, G_VARIANT_TYPE("(s)"))) return;
                    const gchar* owner;
                    g_variant_get(r, "(&s)", &owner);
                    // NameOwnerChanged may have added the player while this call was under way;
                    // adding it again would throw away what has been read since.
                    if (!players_.count(n)) addPlayer(n, owner);
                  });
           }
           g_variant_iter_free(it);
         });
  }

  // One asynchronous call with the time bound; `done` gets the reply or null.
  void call(const std::string& dest, const char* iface, const char* method, GVariant* params,
            const char* path, std::function<void(GVariant*)> done) {
    BusWorker::call(dest, path ? path : kPath, iface, method, params,
                    [done = std::move(done)](GVariant* reply, const GError*) { done(reply); });
  }

  void addPlayer(const std::string& name, const std::string& owner) {
    Player& p = players_[name];
    // A name that passes to another owner starts over too, with `answered` false until the new
    // owner's player properties arrive.
    p = Player{};
    p.owner = owner;
    readAll(name, kRoot);
    readAll(name, kPlayer);
  }

  // `iface` is kept as a bare pointer until the reply comes, so it must be one of the static
  // constants, not a string from a message.
  void readAll(const std::string& name, const char* iface) {
    const std::string owner = players_[name].owner;
    call(owner, kProperties, "GetAll", g_variant_new("(s)", iface), nullptr,
         [this, name, owner, iface](GVariant* reply) {
           auto it = players_.find(name);
           if (it == players_.end() || it->second.owner != owner) return;  // gone meanwhile
           if (reply == nullptr || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(a{sv})"))) {
             return;  // a player that does not answer stays out
           }
           VariantPtr dict(g_variant_get_child_value(reply, 0));
           bool isPlayer = std::string_view(iface) == kPlayer;
           merge(isPlayer ? it->second.player : it->second.root, dict.get());
           if (isPlayer) it->second.answered = true;
           changed(name);
         });
  }

  void changed(const std::string& name) {
    const Player& p = players_[name];
    // Root properties may arrive first; they wait in the map, and the player is not offered to
    // sessions_ until its own have been read.
    if (!p.answered) return;
    sessions_.update(name, p.props());
    refresh();
  }

  void removePlayer(const std::string& name) {
    players_.erase(name);
    sessions_.remove(name);
    // Moves the record on to whichever player is current now, or publishes an empty one when none
    // is left.
    refresh();
  }

  // Signals carry the sender's unique name, while players_ is keyed by well-known name. An unknown
  // sender gives an empty text; if one connection owns several names, the first in map order is
  // returned.
  std::string nameOf(const gchar* owner) const {
    for (const auto& [name, p] : players_)
      if (p.owner == owner) return name;
    return {};
  }

  // noexcept, as in the other handlers: a C++ exception must not unwind through GLib's C code, so
  // it would end the process here.
  static void onNameOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar*, GVariant* params, gpointer data) noexcept {
    auto* self = static_cast<Loop*>(data);
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) return;
    const gchar *name, *before, *after;
    g_variant_get(params, "(&s&s&s)", &name, &before, &after);
    if (!startsWith(name, kPrefix)) return;
    // An empty new owner means the name was given up; otherwise it was taken or handed over.
    if (*after == '\0') {
      self->removePlayer(name);
    } else {
      self->addPlayer(name, after);
    }
  }

  static void onPropertiesChanged(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                  const gchar*, GVariant* params, gpointer data) noexcept {
    auto* self = static_cast<Loop*>(data);
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    std::string name = self->nameOf(sender);
    if (name.empty()) return;
    const gchar* iface;
    GVariant* changes;
    const gchar** invalidated;
    // `iface` is borrowed, `changes` is a new reference that `owned` releases, and `invalidated`
    // is a new array of borrowed strings, so only the array itself is freed.
    g_variant_get(params, "(&s@a{sv}^a&s)", &iface, &changes, &invalidated);
    VariantPtr owned(changes);
    std::string_view which(iface);
    Player& p = self->players_[name];
    if (which == kPlayer || which == kRoot) {
      merge(which == kPlayer ? p.player : p.root, changes);
      // A property announced without its value is read again, with all the others.
      if (invalidated != nullptr && invalidated[0] != nullptr) {
        // Passes the constant and not `iface`, which points into this signal's parameters and
        // would not last until the reply.
        self->readAll(name, which == kPlayer ? kPlayer : kRoot);
      }
      self->changed(name);
    }
    g_free(static_cast<void*>(invalidated));
  }

  static void onSeeked(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                       const gchar*, GVariant*, gpointer data) noexcept {
    auto* self = static_cast<Loop*>(data);
    // The position the signal carries is not used; refresh() asks the current player for it,
    // whichever player was sought in.
    if (!self->nameOf(sender).empty()) self->refresh();
  }

  // Builds the record afresh: the current player's properties with its position read now.
  void refresh() {
    // One position read at a time. Three signals during a read just set again_, and together cause
    // one more refresh once the reply is in.
    if (reading_) {
      again_ = true;
      return;
    }
    const std::string* current = sessions_.current();
    if (current == nullptr) return publish({}, std::nullopt);
    const std::string name = *current;
    // Files and data URLs are settled right here, ahead of the publish this read leads to; a
    // download finishes later and asks for a refresh itself.
    if (auto url = core_.artworkToLoad(*sessions_.props(name))) {
      loadArtwork(MediaCore::trackKey(*sessions_.props(name)), *url);
    }
    reading_ = true;
    call(players_[name].owner, kProperties, "Get", g_variant_new("(ss)", kPlayer, "Position"),
         nullptr, [this, name](GVariant* reply) {
           // Cleared on a failed call too, or no later refresh would get through; the record then
           // goes out without a position.
           reading_ = false;
           std::optional<int64_t> position;
           if (reply != nullptr && g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) {
             VariantPtr v(g_variant_get_child_value(reply, 0));
             VariantPtr inner(g_variant_get_variant(v.get()));
             position = length(inner.get());
           }
           const std::string* now = sessions_.current();
           // The position belongs to `name`. If A was current when the read began and B is by the
           // time of the reply, A's position is dropped and refresh() starts again for B.
           if (now != nullptr && *now == name) publish(name, position);
           if (again_ || now == nullptr || *now != name) {
             again_ = false;
             refresh();
           }
         });
  }

  void publish(const std::string& name, std::optional<int64_t> position) {
    // An empty name stands for no player. The clock gives microseconds, so 2,500,000 becomes
    // 2500.0 ms.
    core_.publish(name.empty() ? nullptr : sessions_.props(name), position,
                  static_cast<double>(g_get_real_time()) / 1000.0);
    // No reading between signals: a playing track's position moves on by itself, which the
    // interface works out from the record's time, and every other change (a seek, a pause, a
    // new track, a rate) comes with a signal that reads the position again.
  }

  void loadArtwork(const std::string& key, const std::string& url) {
    if (startsWith(url, "file://")) {
      // The result is ignored here and below, because refresh(), the caller, goes on to publish
      // anyway.
      core_.artworkLoaded(key, readArtworkFile(url));
    } else if (startsWith(url, "data:")) {
      core_.artworkLoaded(key, acceptableDataUrl(url) ? std::optional(url) : std::nullopt);
    } else if (startsWith(url, "https://") || startsWith(url, "http://")) {
      // Only the current track's: a newer wish abandons this one.
      artwork_.want(key, url);
    } else {
      // Any other scheme is answered with no artwork, so core_ still gets an outcome for the key.
      core_.artworkLoaded(key, std::nullopt);
    }
  }

  // Must stay ahead of core_, which is built from hooks_.emit: members are initialised in the
  // order they are declared.
  const MprisHooks hooks_;
  MediaCore core_;
  std::map<std::string, Player> players_;
  Sessions sessions_;
  bool reading_ = false;
  bool again_ = false;
  // Last: gone (its thread joined) before what its answers reach.
  ArtworkFetcher artwork_{downloadArtwork,
                          [this](const std::string& key, std::optional<std::string> art) {
                            // The fetcher calls this on its own thread, so the answer is handed
                            // over before it touches core_. A refresh follows only if
                            // artworkLoaded() returns true.
                            invoke([this, key, art = std::move(art)]() mutable {
                              if (core_.artworkLoaded(key, std::move(art))) refresh();
                            });
                          }};
};

MprisWorker::MprisWorker(std::string address, MprisHooks hooks)
    : loop_(std::make_unique<Loop>(std::move(address), std::move(hooks))) {}

// Defined here, where Loop is a complete type, as deleting it requires.
MprisWorker::~MprisWorker() = default;

void MprisWorker::command(MediaCommand cmd) { loop_->command(cmd); }

Json MprisWorker::current() const { return loop_->current(); }

}  // namespace vorlin::media
