/*
 * Declares the media interface as data: one record type, two commands marked RunsOn::Main, and a
 * `media` entry that has the same nullable record type as media_current and names that command.
 */
#include "media/contract.h"

namespace vorlin::media {

Contract contract() {
  // Before readiness media_current gives null, which its type already allows, while media_command
  // gives an error text.
  return {"media",
          {{"MediaWire", R"({
  title: string;
  artist: string;
  album: string;
  app: string;
  artUrl: string | null;
  playing: boolean;
  canPlayPause: boolean;
  canNext: boolean;
  canPrev: boolean;
  positionMs: number | null;
  durationMs: number | null;
  /** When the position was read, in ms since the epoch; 0 when not known. */
  sampledAtMs: number;
})"}},
          {
              {"media_current", {}, RunsOn::Main, "MediaWire | null", BeforeReady::value(nullptr)},
              {"media_command",
               {{"cmd", ArgType::String, {"playpause", "next", "prev"}, "unknown command"}},
               RunsOn::Main,
               "null",
               BeforeReady::notReady("media not ready")},
          },
          {{"media", "MediaWire | null", "media_current"}}};
}

}  // namespace vorlin::media
