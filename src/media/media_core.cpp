/*
 * Turns what the players publish into the one record the interface is told about. Sessions picks
 * the current player; MediaCore builds its record and emits it only when something changed.
 * Artwork takes a round trip: artworkToLoad hands out an address, the caller reports back through
 * artworkLoaded, and the next publish carries the picture. The caller therefore has to ask for
 * artwork before a track's record can have any. The last record is kept a second time under a
 * mutex, so that other threads can read it.
 */
#include "media/media_core.h"

#include <glib.h>

#include <cmath>

namespace vorlin::media {
namespace {

Json orNull(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

// Base64 text of this many bytes at most: the artwork limit, encoded.
constexpr size_t kDataUrlLimit = (kArtworkLimit + 2) / 3 * 4 + 64;

}  // namespace

Json toJson(const std::optional<MediaRecord>& r) {
  if (!r) return nullptr;
  return Json{{"title", r->title},
              {"artist", r->artist},
              {"album", r->album},
              {"app", r->app},
              {"artUrl", r->artUrl ? Json(*r->artUrl) : Json(nullptr)},
              {"playing", r->playing},
              {"canPlayPause", r->canPlayPause},
              {"canNext", r->canNext},
              {"canPrev", r->canPrev},
              {"positionMs", orNull(r->positionMs)},
              {"durationMs", orNull(r->durationMs)},
              {"sampledAtMs", r->sampledAtMs}};
}

std::optional<MediaCommand> parseCommand(std::string_view cmd) {
  if (cmd == "playpause") return MediaCommand::PlayPause;
  if (cmd == "next") return MediaCommand::Next;
  if (cmd == "prev") return MediaCommand::Previous;
  return std::nullopt;
}

void Sessions::update(const std::string& name, const PlayerProps& props) {
  auto [it, added] = players_.try_emplace(name);
  Player& p = it->second;
  // A repeat of the same properties must not advance the clock, or a paused player that merely
  // re-sends them would move ahead of the others.
  if (!added && p.props == props) return;
  // Has to be worked out before the old properties are overwritten below. A player that is already
  // playing when first seen counts as starting now.
  const bool startsPlaying = props.playing() && (added || !p.props.playing());
  p.props = props;
  // A counter, not a time, so no two updates tie. If A starts at 1, B starts at 2 and A changes
  // its title at 3, A keeps startedPlaying 1 and B stays current.
  p.active = ++clock_;
  if (startsPlaying) p.startedPlaying = p.active;
}

void Sessions::remove(const std::string& name) { players_.erase(name); }

// The pointer is to the map's own key: it stays valid while other players come and go, but not
// after this one is removed.
const std::string* Sessions::current() const {
  const std::string* best = nullptr;
  bool bestPlaying = false;
  uint64_t bestAt = 0;
  for (const auto& [name, p] : players_) {
    if (!p.props.hasMetadata()) continue;
    const bool playing = p.props.playing();
    const uint64_t at = playing ? p.startedPlaying : p.active;
    // A playing player beats one that is not, whatever their stamps; the stamps decide only
    // between two in the same state.
    if (best == nullptr || (playing && !bestPlaying) || (playing == bestPlaying && at > bestAt)) {
      best = &name;
      bestPlaying = playing;
      bestAt = at;
    }
  }
  return best;
}

const PlayerProps* Sessions::props(const std::string& name) const {
  auto it = players_.find(name);
  return it == players_.end() ? nullptr : &it->second.props;
}

std::optional<std::string> artworkDataUrl(std::string_view bytes, std::string_view contentType) {
  if (bytes.empty() || bytes.size() > kArtworkLimit) return std::nullopt;
  // Parameters are cut off, so "image/png; q=1" gives "image/png". Without a semicolon the whole
  // text is kept.
  std::string type(contentType.substr(0, contentType.find(';')));
  // The size test refuses a bare "image/", which names no format.
  if (!(type.size() > 6 && type.rfind("image/", 0) == 0)) {
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "\x89PNG") {
      type = "image/png";
    } else if (bytes.size() >= 4 && bytes.substr(0, 4) == "RIFF") {
      type = "image/webp";
    } else {
      type = "image/jpeg";
    }
  }
  // GLib allocates this text; it is copied into the URL before being freed.
  gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string url = "data:" + type + ";base64," + b64;
  g_free(b64);
  return url;
}

bool acceptableDataUrl(std::string_view url) {
  if (url.size() > kDataUrlLimit || url.rfind("data:image/", 0) != 0) return false;
  auto comma = url.find(',');
  if (comma == std::string_view::npos || comma + 1 == url.size()) return false;
  std::string_view head = url.substr(0, comma);
  if (head.size() < 7 || head.substr(head.size() - 7) != ";base64") return false;
  // The type may not carry anything the page would read as more than a type.
  for (char c : head) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\'' || c == '\\' || c == '(' ||
        c == ')' || c == '<' || c == '>')
      return false;
  }
  for (char c : url.substr(comma + 1)) {
    if (!(g_ascii_isalnum(c) || c == '+' || c == '/' || c == '=')) return false;
  }
  return true;
}

// The separator keeps neighbouring fields apart: title "ab" with artist "c" differs from "a" with
// "bc". The album is left out, so a change of album alone keeps the artwork.
std::string MediaCore::trackKey(const PlayerProps& p) {
  return p.app() + '\x01' + p.title + '\x01' + p.artist;
}

std::optional<std::string> MediaCore::artworkToLoad(const PlayerProps& p) {
  std::string key = trackKey(p);
  // The reset comes before the address is looked at, so a new track without artwork still drops
  // the old track's picture.
  if (key != artKey_) {
    artKey_ = std::move(key);
    art_.reset();
    artTries_ = 0;
    artLoading_ = false;
  }
  // Tries are counted when handed out, not when they fail. After the sixth, the track goes without
  // until the key changes.
  if (art_ || artLoading_ || artTries_ >= kArtworkTries || p.artUrl.empty()) return std::nullopt;
  ++artTries_;
  artLoading_ = true;
  return p.artUrl;
}

bool MediaCore::artworkLoaded(const std::string& key, std::optional<std::string> dataUrl) {
  if (key != artKey_) return false;  // the track changed meanwhile
  // Cleared on failure too, since otherwise no further try would ever be handed out for this
  // track.
  artLoading_ = false;
  if (!dataUrl) return false;
  art_ = std::move(dataUrl);
  return true;
}

// No player, or one without title and artist, gives an empty record, which goes out once as null.
// Before the first real record nothing is emitted, as the previous one is empty too.
void MediaCore::publish(const PlayerProps* p, std::optional<int64_t> positionUs, double wallMs) {
  std::optional<MediaRecord> record;
  if (p != nullptr && p->hasMetadata()) {
    MediaRecord r;
    r.title = p->title;
    r.artist = p->artist;
    r.album = p->album;
    r.app = p->app();
    // The cached picture belongs to artKey_. A track not yet passed to artworkToLoad goes without
    // one rather than with its predecessor's.
    if (trackKey(*p) == artKey_) r.artUrl = art_;
    r.playing = p->playing();
    r.canPlayPause = p->canControl && (p->canPlay || p->canPause);
    r.canNext = p->canControl && p->canNext;
    r.canPrev = p->canControl && p->canPrev;
    // Without a length (a live stream) there is no timeline, and the time of the reading
    // would only make every reading new.
    if (positionUs && p->lengthUs && *p->lengthUs > 0) {
      r.sampledAtMs = wallMs;
      r.durationMs = static_cast<double>(*p->lengthUs) / 1000.0;
      r.positionMs = std::max(0.0, static_cast<double>(*positionUs) / 1000.0);
    }
    // A reading that only follows the clock keeps the earlier one.
    const MediaRecord* prev = previous_ ? &*previous_ : nullptr;
    if (prev && prev->title == r.title && prev->artist == r.artist && prev->app == r.app &&
        prev->playing == r.playing && prev->durationMs == r.durationMs && prev->positionMs &&
        r.positionMs) {
      // With 10000 ms sampled at 50000 and a reading at 53000 while playing, 13000 is expected. A
      // reading of 13200 is within the slack and keeps the old pair; a jump to 40000 is sent.
      // While paused, the position is expected to stand still.
      const double expected =
          *prev->positionMs + (r.playing ? r.sampledAtMs - prev->sampledAtMs : 0.0);
      if (std::fabs(*r.positionMs - expected) < kTimelineSlackMs) {
        r.positionMs = prev->positionMs;
        // Position and sampling time are only meaningful together, so both go back to the earlier
        // values.
        r.sampledAtMs = prev->sampledAtMs;
      }
    }
    record = std::move(r);
  }
  if (record == previous_) return;
  previous_ = std::move(record);
  Json j = toJson(previous_);
  {
    // Stored before emitting, with the lock released in between, so a receiver that calls last()
    // gets the new record and does not deadlock.
    std::lock_guard lock(lastMutex_);
    last_ = j;
  }
  emit_(j);
}

Json MediaCore::last() const {
  std::lock_guard lock(lastMutex_);
  return last_;
}

}  // namespace vorlin::media
