#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vorlin::media {

// What one player publishes, already checked for types.
struct PlayerProps {
  std::string desktopEntry;  // the desktop file's name without ".desktop"
  std::string identity;      // the player's own name for itself
  std::string title;
  std::string artist;  // the artists joined with ", "
  std::string album;
  std::string artUrl;
  std::string status;  // "Playing", "Paused", "Stopped"
  bool canPlay = false;
  bool canPause = false;
  bool canNext = false;
  bool canPrev = false;
  bool canControl = false;
  std::optional<int64_t> lengthUs;

  bool operator==(const PlayerProps&) const = default;
  bool hasMetadata() const { return !title.empty() || !artist.empty(); }
  bool playing() const { return status == "Playing"; }
  // The name the interface turns into the player's name.
  const std::string& app() const { return desktopEntry.empty() ? identity : desktopEntry; }
};

// What the interface is told: null when nothing plays.
struct MediaRecord {
  std::string title;
  std::string artist;
  std::string album;
  std::string app;
  std::optional<std::string> artUrl;
  bool playing = false;
  bool canPlayPause = false;
  bool canNext = false;
  bool canPrev = false;
  std::optional<double> positionMs;
  std::optional<double> durationMs;
  double sampledAtMs = 0;

  bool operator==(const MediaRecord&) const = default;
};

Json toJson(const std::optional<MediaRecord>& record);

enum class MediaCommand : std::uint8_t { PlayPause, Next, Previous };
std::optional<MediaCommand> parseCommand(std::string_view cmd);

// The players present and which of them is the current session: the one that most recently
// started playing, else the one most recently active. A player without title and artist is
// nobody's current session.
class Sessions {
 public:
  // New or changed properties of a player.
  void update(const std::string& name, const PlayerProps& props);
  void remove(const std::string& name);
  // The current player's bus name, or null.
  const std::string* current() const;
  const PlayerProps* props(const std::string& name) const;

 private:
  struct Player {
    PlayerProps props;
    uint64_t startedPlaying = 0;  // when it last went to Playing, in update order
    uint64_t active = 0;          // when it last changed
  };
  std::map<std::string, Player> players_;
  uint64_t clock_ = 0;
};

// The timeline as the player last set it: a reading that only follows the clock since the
// last one (within this much) changes nothing, so a playing track is not re-sent at each read.
inline constexpr double kTimelineSlackMs = 1000;

// At most this many bytes of artwork are read and sent.
inline constexpr size_t kArtworkLimit = 8 * 1024 * 1024;
inline constexpr int kArtworkTries = 6;

// The artwork as a data URL: the type when `contentType` is an image type, else sniffed from
// the bytes. Null for no bytes or more than kArtworkLimit.
std::optional<std::string> artworkDataUrl(std::string_view bytes, std::string_view contentType);

// A "data:" artwork address as it may be passed on: an image type in Base64 within the limit.
bool acceptableDataUrl(std::string_view url);

// The record bookkeeping of the media worker: building the record, change detection, the
// artwork of the current track. Used on the worker thread only, except last().
class MediaCore {
 public:
  explicit MediaCore(std::function<void(const Json&)> emit) : emit_(std::move(emit)) {}

  // The record for the current player (null: none) with its position read at `wallMs` (Unix
  // time in ms). Emits "media" when the record changed.
  void publish(const PlayerProps* player, std::optional<int64_t> positionUs, double wallMs);

  // The artwork address to try for this player's track, counting the try, or none: the
  // artwork is cached, the tries are used up, or a try is under way.
  std::optional<std::string> artworkToLoad(const PlayerProps& player);
  // A try's outcome for the track `key` (from trackKey); false when it changed nothing.
  bool artworkLoaded(const std::string& key, std::optional<std::string> dataUrl);
  static std::string trackKey(const PlayerProps& player);

  // The last record sent; any thread.
  Json last() const;

 private:
  std::function<void(const Json&)> emit_;
  std::optional<MediaRecord> previous_;
  mutable std::mutex lastMutex_;
  Json last_ = nullptr;

  std::string artKey_;
  std::optional<std::string> art_;
  int artTries_ = 0;
  bool artLoading_ = false;
};

}  // namespace vorlin::media
